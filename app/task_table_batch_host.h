#pragma once
// The program's batch host: the batch window's calls handed to the task table. The directory text is
// the main window's (the table's window), the speed limit goes to the table's engine, and a resolved
// item becomes a task through CreateResolvedTask; a group of items becomes tasks through
// CreateResolvedTasks, their records saved in one transaction. Line outcomes and batch counts go to the
// table's run log (a track's line is logged by the task it makes). UI thread only, like the table.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_host.h"

namespace morvalin {

class TaskTable;

class TaskTableBatchHost : public BatchHost {
 public:
  // `table` must outlive the host.
  explicit TaskTableBatchHost(TaskTable& table) : table_(table) {}

  std::string DirectoryText() override;
  void SetSpeedLimit(std::int32_t kilobytes_per_second) override;
  void RestoreSpeedLimit() override;
  void CreateResolvedTask(const std::string& media_url, const std::string& file_name,
                          const std::string& directory, const std::string& host_key) override;
  void CreateResolvedTasks(const std::vector<ResolvedItemFields>& items) override;
  void ReportLineOutcome(std::size_t line_number, const std::string& line,
                         const LineOutcome& outcome) override;
  void ReportBatchSummary(const BatchSummary& summary) override;

  // Told of every batch's counts after the run log.
  void SetSummaryHandler(std::function<void(const BatchSummary&)> handler) {
    on_summary_ = std::move(handler);
  }

 private:
  TaskTable& table_;
  std::function<void(const BatchSummary&)> on_summary_;
};

}  // namespace morvalin
