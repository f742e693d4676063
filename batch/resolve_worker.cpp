#include "batch/resolve_worker.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/debug_log.h"
#include "batch/batch_host.h"
#include "batch/batch_window.h"
#include "platform/code_page.h"
#include "resolve/resolvers.h"
#include "text/text_ops.h"

namespace morvalin {

std::vector<std::string> SplitBatchLines(const std::string& text) { return Split(text, "\r\n"); }

namespace {

std::atomic<int> running_workers{0};

// Counts a worker from its first step to its last.
class RunningWorker {
 public:
  RunningWorker() { running_workers.fetch_add(1); }
  ~RunningWorker() { running_workers.fetch_sub(1); }
  RunningWorker(const RunningWorker&) = delete;
  RunningWorker& operator=(const RunningWorker&) = delete;
};

using Lines = std::shared_ptr<const std::vector<std::string>>;

// Lines that have ended, on their way to the UI thread: each with its number from 0 and how it ended,
// and the label each of its tracks sets.
struct EndedLines {
  std::vector<std::pair<std::size_t, ReadLine>> lines;
  std::string label;
};

// Runs on the UI thread: the lines' outcomes go to the host in order, and each track moves the label
// (a line naming two sites moves it twice). A report that throws costs only itself.
void ReportLines(BatchWindow& window, const std::vector<std::string>& lines, const EndedLines& ended) {
  for (const auto& [index, line] : ended.lines) {
    for (const LineOutcome& outcome : line.outcomes) {
      try {
        window.Host().ReportLineOutcome(index + 1, lines[index], outcome);
      } catch (...) {
        DebugLogCurrentException("ReportLineOutcome");
      }
      if (outcome.kind == LineOutcome::Kind::kTrack) {
        window.SetStatusText(ended.label + std::to_string(index + 1) + "/" + std::to_string(lines.size()));
      }
    }
  }
}

// The failed lines of a batch, as typed, in order, for trying them again.
void NoteFailedLine(const std::string& line, const ReadLine& ended, std::vector<std::string>& failed) {
  for (const LineOutcome& outcome : ended.outcomes) {
    if (outcome.kind == LineOutcome::Kind::kFailed) {
      failed.push_back(line);
      return;
    }
  }
}

// The batch up to, not including, its end. Answers false when the window went away on the way.
bool RunBatch(BatchBridge& ui, const std::string& text, const SiteTable& sites, CancelToken& cancel,
              const BatchReaderLimits& limits) {
  const Lines lines = std::make_shared<const std::vector<std::string>>(SplitBatchLines(text));
  const std::string count = std::to_string(lines->size());
  const std::string resolving = Gbk("正在解析下载地址，请稍候...   ");
  if (!ui.Post([label = resolving + "0/" + count](BatchWindow& window) { window.SetStatusText(label); })) {
    return false;
  }

  BatchSummary summary;
  summary.lines = lines->size();
  std::vector<std::string> failed_lines;
  BatchReader reader(*lines, sites, cancel, limits);
  for (std::size_t next = 0; next < lines->size();) {
    std::vector<ReadLine> taken = reader.TakeFrom(next);
    if (taken.empty() || !ui.Attached()) return false;
    EndedLines ended;
    ended.label = resolving;
    std::vector<ResolvedItemFields> items;
    for (ReadLine& line : taken) {
      bool failed = false;
      for (const LineOutcome& outcome : line.outcomes) {
        if (outcome.kind == LineOutcome::Kind::kSkipped) ++summary.skipped;
        if (outcome.kind == LineOutcome::Kind::kFailed) failed = true;
        if (outcome.kind == LineOutcome::Kind::kTrack) {
          ++summary.tracks;
          items.push_back(SplitResolvedItem(outcome.item));
          items.back().page_url = Trim((*lines)[next]);
        }
      }
      if (failed) ++summary.failed;
      NoteFailedLine((*lines)[next], line, failed_lines);
      ended.lines.emplace_back(next++, std::move(line));
    }
    auto shared = std::make_shared<const EndedLines>(std::move(ended));
    if (!ui.Post([lines, shared](BatchWindow& window) { ReportLines(window, *lines, *shared); }))
      return false;
    // The tracks become tasks a group per step: the host saves a group at once, and between the steps
    // the window takes its events. Each item's directory is the box's text of that moment.
    for (std::size_t begin = 0; begin < items.size(); begin += kBatchTasksPerStep) {
      const std::size_t end = std::min(items.size(), begin + kBatchTasksPerStep);
      std::vector<ResolvedItemFields> group(items.begin() + begin, items.begin() + end);
      if (!ui.Post([group = std::move(group)](BatchWindow& window) {
            window.Host().CreateResolvedTasks(group);
          })) {
        return false;
      }
    }
  }

  return ui.Post([creating = Gbk("解析完毕，正在创建任务,请稍候..."), summary,
                  failed_lines = std::move(failed_lines)](BatchWindow& window) {
    window.SetStatusText(creating);
    window.SetFailedLines(failed_lines);
    window.Host().ReportBatchSummary(summary);
  });
}

}  // namespace

int RunningResolveWorkers() { return running_workers.load(); }

void ResolveWorker(std::shared_ptr<BatchBridge> ui, std::string text, SiteTable sites, CancelToken& cancel,
                   BatchReaderLimits limits) {
  const RunningWorker running;
  bool window_there = true;
  try {
    window_there = RunBatch(*ui, text, sites, cancel, limits);
  } catch (...) {
    // Out of memory on the worker's side: the batch ends early, and the window is still given back.
    DebugLogCurrentException("ResolveWorker");
  }
  if (!window_there) return;
  // Hides, clears and enables the window and puts the speed limit back, in one step, so that no new
  // batch can start between enabling the button and restoring the limit (which would otherwise lift
  // the new batch's limit of 400). The step holds the bridge, so the batch counts as running until
  // the window has been given back.
  try {
    ui->Post([ui](BatchWindow& window) {
      window.EndBatch();
      window.Host().RestoreSpeedLimit();
    });
  } catch (...) {
    DebugLogCurrentException("ResolveWorker end of batch");
  }
}

}  // namespace morvalin
