#include "resolve/resolve_worker.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/debug_log.h"
#include "platform/code_page.h"
#include "resolve/batch_host.h"
#include "resolve/batch_window.h"
#include "resolve/fetch_cancel.h"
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

  // Pages are fetched here, on the worker; only the label update goes to the UI thread.
  std::vector<std::string> items;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!ui.Attached()) return false;
    const std::string status = resolving + std::to_string(i + 1) + "/" + count;
    ResolveLine(lines[i], sites, [&](std::string item) {
      items.push_back(std::move(item));
      ui.Run([&](BatchWindow& window) { window.SetStatusText(status); });
    });
  }

  const std::string creating = Gbk("解析完毕，正在创建任务,请稍候...");
  if (WindowGone(ui.Run([&](BatchWindow& window) { window.SetStatusText(creating); }))) return false;

  // The tasks are created a group per step: the host saves a group at once, and between the steps
  // the window takes its events.
  for (std::size_t begin = 0; begin < items.size(); begin += kBatchTasksPerStep) {
    const std::size_t end = std::min(items.size(), begin + kBatchTasksPerStep);
    std::vector<ResolvedItemFields> group;
    group.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) group.push_back(SplitResolvedItem(items[i]));
    // Each item's directory is the box's text of this moment, applied or not.
    const StepResult created = ui.Run([&](BatchWindow& window) { window.Host().CreateResolvedTasks(group); });
    if (WindowGone(created)) return false;
  }
  return true;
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

int RunningResolveWorkers() { return running_workers.load(); }

void ResolveWorker(std::shared_ptr<BatchBridge> ui, SiteTable sites, CancelToken& cancel) {
  const RunningWorker running;
  const ScopedFetchCancel fetches_cancellable(cancel);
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
