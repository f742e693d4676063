#include "tasks/task_table.h"

#include <algorithm>

#include "engine/engine_calls.h"
#include "engine/task_records.h"
#include "store/store_transaction.h"
#include "store/task_store.h"
#include "tasks/number_format.h"

namespace morvalin {

namespace {
constexpr int kPollPeriodMs = 1000;
}  // namespace

int TaskListView::AppendFullRow(std::span<const std::string_view> cells, int image) {
  const int row = AppendRow(cells.empty() ? std::string_view() : cells.front());
  for (std::size_t column = 1; column < cells.size(); ++column) {
    SetCellText(row, static_cast<int>(column), cells[column]);
  }
  SetStateImage(row, image);
  return row;
}

TaskTable::TaskTable(DownloadEngine& engine, TaskParamBlock& param_block, TaskInfoBlock& info_block,
                     TaskHandleList& handles, TaskStore& store, TaskWindow& window, FlvConverter& converter)
    : engine_(engine),
      param_block_(param_block),
      info_block_(info_block),
      handles_(handles),
      store_(store),
      window_(window),
      converter_(converter),
      now_(LocalNow) {}

RecordSet& TaskTable::Pending() { return store_.记录集1; }
RecordSet& TaskTable::Settings() { return store_.记录集2; }
RecordSet& TaskTable::Finished() { return store_.记录集3; }

void TaskTable::AppendTask(std::string_view media_url, std::string_view file_name,
                           std::string_view directory) {
  AppendTask(media_url, file_name, directory, StartMode::kStart);
}

void TaskTable::AppendTask(std::string_view media_url, std::string_view file_name, std::string_view directory,
                           StartMode mode) {
  param_block_.Build(media_url, {}, {}, file_name, directory, /*is_only_original=*/false,
                     /*disable_auto_rename=*/true, /*is_resume=*/true);
  // Without a block the engine is not asked at all; the handle 0 names no task, so every later query
  // of it fails and the row simply stays as it is, still in step with its record.
  const bool built = param_block_.BlockAddress() != nullptr;
  handles_.push_back(CreateEngineTask(engine_, param_block_));
  if (built) {
    engine_.XL_StartTask(handles_.back());
    if (mode == StartMode::kStartThenStop) engine_.XL_StopTask(handles_.back());
  }
  info_block_.Build();
  window_.DownloadList().AppendRow(file_name);
  if (window_.TimerPeriod() == 0) window_.SetTimerPeriod(kPollPeriodMs);
}

bool TaskTable::RemoveTasksAt(std::span<const int> positions, const std::function<bool()>& finished_writes) {
  if (positions.empty()) return true;
  if (positions.front() < 0 || positions.back() >= static_cast<int>(handles_.size())) return false;
  RecordSet& pending = Pending();
  if (pending.IsOpen()) {
    // Positions past the last record (a table out of step with its store) have no record to delete.
    const int records = pending.RecordCount();
    const auto with_record = positions.first(static_cast<std::size_t>(
        std::lower_bound(positions.begin(), positions.end(), records) - positions.begin()));
    if (!with_record.empty()) {
      // The records go first: a row and a handle removed while their record stayed would pair every
      // later row with the next task's record.
      const StoreWrite outcome = SaveAsOne(pending, finished_writes ? &Finished() : nullptr, [&] {
        return (!finished_writes || finished_writes()) && DeletePendingRecordsAt(pending, with_record);
      });
      NoteStoreWrite(outcome);
      if (outcome != StoreWrite::kSaved) return false;
    }
  }
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) DropTaskAt(*it);
  return true;
}

void TaskTable::DropTaskAt(int position) {
  handles_.erase(handles_.begin() + position);
  window_.DownloadList().RemoveRow(position);
}

bool TaskTable::QueryTask(int position) {
  if (position < 0 || position >= static_cast<int>(handles_.size())) return false;
  return QueryEngineTask(engine_, handles_[static_cast<std::size_t>(position)], info_block_) != 0;
}

}  // namespace morvalin
