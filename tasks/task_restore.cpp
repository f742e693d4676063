// Start-up with the store open: the settings, the pending tasks and the finished rows come back.
#include "engine/task_records.h"
#include "store/task_store.h"
#include "tasks/number_format.h"
#include "tasks/task_table.h"

namespace morvalin {

void TaskTable::RestoreSavedState() {
  RestoreSavedStateFinishedRowsLater();
  FinishRestore();
}

void TaskTable::RestoreSavedStateFinishedRowsLater() {
  RestoreSettings();
  RestorePendingTasks();
  finished_rows_due_ = true;
}

void TaskTable::FinishRestore() {
  if (!finished_rows_due_) return;
  finished_rows_due_ = false;  // before the restore, which reads the list through the window
  RestoreFinishedRows();
}

void TaskTable::RestoreSettings() {
  RecordSet& settings = Settings();
  if (settings.RecordCount() <= 0) return;  // the form defaults stay; no limit is set
  settings.GoToRecord(0);
  const std::string speed = settings.ReadText(Field::k下载速度);
  const std::string directory = settings.ReadText(Field::k下载路径);
  std::int32_t auto_start = 0;
  settings.ReadInt(Field::k自动下载, auto_start);
  window_.SetAutoStart(auto_start > 0);
  window_.SetSpeedText(speed);
  window_.SetDirectoryText(directory);
  engine_.XL_SetSpeedLimit(SpeedLimitFromText(speed));
}

void TaskTable::RestorePendingTasks() {
  RecordSet& pending = Pending();
  const int count = pending.RecordCount();
  // With auto-start off a restored task is created in the engine and paused at once.
  const StartMode mode = window_.AutoStart() ? StartMode::kStart : StartMode::kStartThenStop;
  for (int i = 0; i < count; ++i) {
    pending.GoToRecord(i);
    const std::string url = pending.ReadText(Field::k文件完整地址);
    const std::string name = pending.ReadText(Field::k下载文件名);
    const std::string directory = pending.ReadText(Field::k下载路径);
    AppendTask(url, name, directory, mode);
  }
}

void TaskTable::RestoreFinishedRows() {
  // The fields in the order of the finished list's columns.
  static constexpr Field kShown[] = {Field::k文件名, Field::k完成时间, Field::k歌曲来源, Field::k下载目录};
  static_assert(kDoneColName == 0 && kDoneColTime == 1 && kDoneColSource == 2 && kDoneColDirectory == 3);
  RecordSet& finished = Finished();
  TaskListView& done = window_.FinishedList();
  // Tens of thousands of records are read in one statement and each becomes a whole row at once, in
  // room made for them all first: counting them (which reads a snapshot left for the first use, and
  // with it the table's pages) costs less than growing the list step by step.
  done.ReserveRows(finished.RecordCount());
  finished.ReadAllRecords(
      kShown, [&done](std::span<const std::string_view> texts) { done.AppendFullRow(texts, kIconFinished); });
}

}  // namespace morvalin
