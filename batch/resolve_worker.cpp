#include "batch/resolve_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "base/debug_log.h"
#include "batch/batch_host.h"
#include "batch/batch_window.h"
#include "platform/code_page.h"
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

// Line outcomes on their way to the host. They go to the UI thread in groups, so that a batch of
// thousands of lines that fetch nothing costs a few dozen steps rather than one per line; a group
// leaves with a track's label step, when it is full or has waited long enough, and after the last line.
class PendingReports {
 public:
  explicit PendingReports(const std::vector<std::string>& lines) : lines_(lines) {}

  void Add(std::size_t line_index, LineOutcome outcome) {
    if (pending_.empty()) since_ = std::chrono::steady_clock::now();
    pending_.push_back({line_index, std::move(outcome)});
  }
  bool Due() const {
    return pending_.size() >= kGroupSize ||
           (!pending_.empty() && std::chrono::steady_clock::now() - since_ >= kMaxWait);
  }
  // Runs on the UI thread, inside a step. A report that throws costs only itself.
  void ReportTo(BatchHost& host) {
    for (const auto& [index, outcome] : pending_) {
      try {
        host.ReportLineOutcome(index + 1, lines_[index], outcome);
      } catch (...) {
        DebugLogCurrentException("ReportLineOutcome");
      }
    }
    pending_.clear();
  }
  bool Empty() const { return pending_.empty(); }

 private:
  static constexpr std::size_t kGroupSize = 64;
  static constexpr std::chrono::milliseconds kMaxWait{200};
  const std::vector<std::string>& lines_;
  std::vector<std::pair<std::size_t, LineOutcome>> pending_;
  std::chrono::steady_clock::time_point since_;
};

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
  PendingReports reports(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!ui.Attached()) return false;
    const std::string status = resolving + std::to_string(i + 1) + "/" + count;
    bool failed = false;
    ResolveLineOutcomes(lines[i], sites, [&](const LineOutcome& outcome) {
      if (outcome.kind == LineOutcome::Kind::kSkipped) ++summary.skipped;
      if (outcome.kind == LineOutcome::Kind::kFailed) failed = true;
      reports.Add(i, outcome);
      if (outcome.kind != LineOutcome::Kind::kTrack) return;
      items.push_back(outcome.item);
      ++summary.tracks;
      ui.Run([&](BatchWindow& window) {
        window.SetStatusText(status);
        reports.ReportTo(window.Host());
      });
    });
    if (failed) ++summary.failed;
    if (reports.Due()) ui.Run([&](BatchWindow& window) { reports.ReportTo(window.Host()); });
  }
  if (!reports.Empty() && WindowGone(ui.Run([&](BatchWindow& window) { reports.ReportTo(window.Host()); }))) {
    return false;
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
