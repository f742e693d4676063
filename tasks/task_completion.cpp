// A finished download moves to the finished list: its finished record, the deletion of its pending
// record and the renumbering of the rest are saved as one transaction before anything on the screen
// or in the handles changes, so that a kill, a full disk or another program holding the store never
// lists a track twice, loses it, or pairs a row with another task's record.
#include "platform/code_page.h"
#include "store/store_transaction.h"
#include "store/task_store.h"
#include "tasks/number_format.h"
#include "tasks/run_log.h"
#include "tasks/task_table.h"

namespace morvalin {
namespace {

// What the finished task's records give: its stored file name and directory and its source.
struct FinishedTask {
  std::string file_name;
  std::string directory;
  std::string source;
  std::string page_url;  // 播放地址, "" when unknown
};

// Reads the task's pending record at `position`, adds its finished record, deletes the pending one and
// renumbers the rest; false as soon as a save did not take.
bool MoveToFinished(RecordSet& pending, RecordSet& finished, int position, const std::string& shown_name,
                    const std::string& time, FinishedTask& task) {
  pending.GoToRecord(position);
  task.file_name = pending.ReadText(Field::k下载文件名);
  task.directory = pending.ReadText(Field::k下载路径);
  task.source = pending.ReadText(Field::k歌曲来源);
  task.page_url = pending.ReadText(Field::k播放地址);
  if (finished.IsOpen()) {
    const int before = finished.RecordCount();
    if (finished.AddRecord() != 1) return false;
    finished.WriteField(Field::k文件名, shown_name);
    finished.WriteField(Field::k完成时间, time);
    finished.WriteField(Field::k歌曲来源, task.source);
    finished.WriteField(Field::k下载目录, task.directory);
    finished.MoveNext();
    if (finished.RecordCount() != before + 1) return false;
  }
  return DeletePendingRecordAt(pending, position);
}

}  // namespace

bool TaskTable::CompleteTaskAt(int position) {
  TaskListView& list = window_.DownloadList();
  const std::string shown_name = list.CellText(position, kColName);
  // The row goes after the restored ones, never before them.
  FinishRestore();
  FinishedTask task;
  RecordSet& pending = Pending();
  if (pending.IsOpen() && position < pending.RecordCount()) {
    const std::string time = DateTimeText(now_());
    const StoreWrite outcome = SaveAsOne(pending, &Finished(), [&] {
      return MoveToFinished(pending, Finished(), position, shown_name, time, task);
    });
    NoteStoreWrite(outcome);
    // The task stays at 100% in the download list; the next tick tries again.
    if (outcome != StoreWrite::kSaved) return false;
  }
  DropTaskAt(position);

  TaskListView& done = window_.FinishedList();
  const int row = done.AppendRow(shown_name);
  done.SetCellText(row, kDoneColTime, DateTimeText(now_()));
  done.SetStateImage(row, kIconFinished);
  done.SetCellText(row, kDoneColSource, task.source);
  done.SetCellText(row, kDoneColDirectory, task.directory);
  if (log_ != nullptr) log_->Add(LogKind::kFinished, shown_name + Gbk("（") + task.directory + Gbk("）"));

  // Only the lower-case extension marks a Flash-video download. Converted once the finish is saved,
  // so that a finish tried again never converts twice; its track is ready once converted.
  const std::string path = task.directory + task.file_name;
  if (shown_name.find(".flv") != std::string::npos) {
    converting_pages_[path] = task.page_url;
    converter_.ConvertFlvDownload(path);
  } else if (on_track_ready_) {
    on_track_ready_(path, task.page_url);
  }
  return true;
}

}  // namespace morvalin
