#include "resolve/resolve_worker.h"

#include <utility>

#include "base/debug_log.h"
#include "platform/code_page.h"
#include "resolve/batch_host.h"
#include "resolve/batch_window.h"
#include "resolve/resolvers.h"
#include "text/text_ops.h"

namespace morvalin {

std::vector<std::string> SplitBatchLines(const std::string& text) { return Split(text, "\r\n"); }

namespace {

bool WindowGone(StepResult result) { return result == StepResult::kDetached; }

// The batch up to, not including, its end. A step that threw is passed over: its label stays as it
// was, or its item makes no task. Answers false when the window went away on the way.
bool RunBatch(BatchBridge& ui, const SiteTable& sites) {
  std::string text;
  if (WindowGone(ui.Run([&](BatchWindow& window) { text = window.BatchText(); }))) return false;

  const std::vector<std::string> lines = SplitBatchLines(text);
  const std::string count = std::to_string(lines.size());
  const std::string resolving = Gbk("正在解析下载地址，请稍候...   ");
  if (WindowGone(ui.Run([&](BatchWindow& window) { window.SetStatusText(resolving + "0/" + count); }))) {
    return false;
  }

  // Pages are fetched here, on the worker; only the label update and the outcome reports go to the
  // UI thread.
  std::vector<std::string> items;
  BatchSummary summary;
  summary.lines = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!ui.Attached()) return false;
    const std::string status = resolving + std::to_string(i + 1) + "/" + count;
    bool failed = false;
    ResolveLineOutcomes(lines[i], sites, [&](const LineOutcome& outcome) {
      if (outcome.kind == LineOutcome::Kind::kTrack) {
        items.push_back(outcome.item);
        ++summary.tracks;
        ui.Run([&](BatchWindow& window) { window.SetStatusText(status); });
      } else if (outcome.kind == LineOutcome::Kind::kSkipped) {
        ++summary.skipped;
      } else {
        failed = true;
      }
      ui.Run([&](BatchWindow& window) { window.Host().ReportLineOutcome(i + 1, lines[i], outcome); });
    });
    if (failed) ++summary.failed;
  }

  const std::string creating = Gbk("解析完毕，正在创建任务,请稍候...");
  if (WindowGone(ui.Run([&](BatchWindow& window) { window.SetStatusText(creating); }))) return false;

  for (const std::string& item : items) {
    const ResolvedItemFields fields = SplitResolvedItem(item);
    const StepResult created = ui.Run([&](BatchWindow& window) {
      BatchHost& host = window.Host();
      // The directory is read anew for every item: the box's text of this moment, applied or not.
      host.CreateResolvedTask(fields.media_url, fields.file_name, host.DirectoryText(), fields.host_key);
    });
    if (WindowGone(created)) return false;
  }
  return !WindowGone(ui.Run([&](BatchWindow& window) { window.Host().ReportBatchSummary(summary); }));
}

// Hides, clears and enables the window and puts the speed limit back, in one step, so that no new
// batch can start between enabling the button and restoring the limit (which would otherwise lift
// the new batch's limit of 400).
void EndBatch(BatchBridge& ui) {
  ui.Run([](BatchWindow& window) {
    window.EndBatch();
    window.Host().RestoreSpeedLimit();
  });
}

}  // namespace

void ResolveWorker(std::shared_ptr<BatchBridge> ui, SiteTable sites) {
  bool window_there = true;
  try {
    window_there = RunBatch(*ui, sites);
  } catch (...) {
    // Out of memory on the worker's side: the batch ends early, and the window is still given back.
    DebugLogCurrentException("ResolveWorker");
  }
  if (!window_there) return;
  try {
    EndBatch(*ui);
  } catch (...) {
    DebugLogCurrentException("ResolveWorker end of batch");
  }
}

}  // namespace morvalin
