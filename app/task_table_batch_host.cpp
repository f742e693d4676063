/*
 * Passes the batch window's calls on to the task table: the directory text comes from the table's
 * window, the speed limit goes to the table's engine, resolved items go to the free task-creation
 * functions, and line outcomes and batch counts go to the table's run log when it has one. The
 * host keeps only a reference to the table and an optional summary handler, so every call reads
 * the table's current state.
 */
#include "app/task_table_batch_host.h"

#include "base/debug_log.h"
#include "tasks/run_log.h"
#include "tasks/task_creation.h"
#include "tasks/task_table.h"

namespace morvalin {

std::string TaskTableBatchHost::DirectoryText() { return table_.Window().DirectoryText(); }

void TaskTableBatchHost::SetSpeedLimit(std::int32_t kilobytes_per_second) {
  table_.Engine().XL_SetSpeedLimit(kilobytes_per_second);
}

void TaskTableBatchHost::RestoreSpeedLimit() { table_.RestoreSpeedLimit(); }

// The free function is named with its namespace because this member's own name would otherwise
// hide it.
void TaskTableBatchHost::CreateResolvedTask(const std::string& media_url, const std::string& file_name,
                                            const std::string& directory, const std::string& host_key) {
  morvalin::CreateResolvedTask(table_, media_url, file_name, directory, host_key);
}

void TaskTableBatchHost::CreateResolvedTasks(const std::vector<ResolvedItemFields>& items) {
  std::vector<NewTask> tasks;
  tasks.reserve(items.size());
  for (const ResolvedItemFields& item : items) {
    try {
      // DirectoryText is read again for each item, so a throw drops only that item, and the other
      // items still reach CreateResolvedTasks with their page URL.
      tasks.push_back({item.media_url, item.file_name, DirectoryText(), item.host_key, item.page_url});
    } catch (...) {
      // The directory could not be read: this item makes no task.
      DebugLogCurrentException("TaskTableBatchHost::CreateResolvedTasks");
    }
  }
  // Called even when every item failed, with an empty vector.
  morvalin::CreateResolvedTasks(table_, tasks);
}

void TaskTableBatchHost::ReportLineOutcome(std::size_t line_number, const std::string& line,
                                           const LineOutcome& outcome) {
  RunLog* log = table_.Log();
  // Without a run log neither outcome kinds nor texts are recorded, and the call has no other
  // effect.
  if (log == nullptr) return;
  // A track shows up as the task it makes; only one that took retries says so in an entry of its own.
  if (outcome.kind == LineOutcome::Kind::kTrack && outcome.retries == 0) return;
  // A track that reaches this line has taken retries, so it logs as kTask (for example, one with 2
  // retries); a skipped line logs as kSkip; any other kind logs as kResolveFailed.
  const LogKind kind = outcome.kind == LineOutcome::Kind::kTrack     ? LogKind::kTask
                       : outcome.kind == LineOutcome::Kind::kSkipped ? LogKind::kSkip
                                                                     : LogKind::kResolveFailed;
  log->Add(kind, LineOutcomeText(line_number, line, outcome));
}

void TaskTableBatchHost::ReportBatchSummary(const BatchSummary& summary) {
  if (RunLog* log = table_.Log()) log->Add(LogKind::kBatch, BatchSummaryText(summary));
  // The handler runs after the log entry, and it runs even when the table has no log.
  if (on_summary_) on_summary_(summary);
}

}  // namespace morvalin
