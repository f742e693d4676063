#pragma once
// What the batch window needs from the rest of the program: the main window's directory text, the
// engine's speed limit, the creation of a task and a place to report how every line ended. Every call is made
// on the UI thread. The program passes a host over its task table; tests pass their own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resolve/line_outcome.h"
#include "resolve/resolvers.h"

namespace morvalin {

class BatchHost {
 public:
  virtual ~BatchHost() = default;

  // The current text of the main window's 编辑框_储存路径 (code page 936), as typed, not as applied.
  virtual std::string DirectoryText() = 0;
  // XL_SetSpeedLimit, in KB/s.
  virtual void SetSpeedLimit(std::int32_t kilobytes_per_second) = 0;
  // Puts the engine's speed limit back to what the main window's 编辑框_下载速度 says now, applied or
  // not (the end of a batch).
  virtual void RestoreSpeedLimit() = 0;
  // Turns one resolved item into a running task with its row and store record.
  virtual void CreateResolvedTask(const std::string& media_url, const std::string& file_name,
                                  const std::string& directory, const std::string& host_key) = 0;
  // Turns a group of resolved items into tasks, in order, each with the directory text read anew for
  // it; an item whose directory read or creation throws makes no task and the group goes on. When it
  // returns, every task of the group is as kept as a task CreateResolvedTask made. This one calls
  // DirectoryText and CreateResolvedTask per item; the program's host saves the group at once.
  virtual void CreateResolvedTasks(const std::vector<ResolvedItemFields>& items);
  // How line `line_number` (from 1) of the batch ended: called once for every outcome of the line
  // (one per site it names, or one "skipped"), in line order, soon after the line is resolved (reports
  // travel in small groups) and before any task of the batch is created. `line` is the line as typed (code
  // page 936).
  virtual void ReportLineOutcome(std::size_t line_number, const std::string& line,
                                 const LineOutcome& outcome) = 0;
  // The counts of a batch, once its tasks are created.
  virtual void ReportBatchSummary(const BatchSummary& summary) = 0;
};

}  // namespace morvalin
