// The tasks that finished or failed in a pass leave it together: the finished records, the deletion of
// every pending record and the renumbering of the rest are saved as one transaction before anything on
// the screen or in the handles changes, so that a kill, a full disk or another program holding the
// store never lists a track twice, loses it, or pairs a row with another task's record; and a thousand
// tasks leaving at once cost one durable write and one renumbering, not one each.
#include <algorithm>

#include "platform/code_page.h"
#include "store/task_store.h"
#include "tasks/number_format.h"
#include "tasks/run_log.h"
#include "tasks/task_table.h"

namespace morvalin {
namespace {

// Reads the finished task's pending record at `position` into `task` and adds its finished record;
// false when the save did not take.
bool AddFinishedRecord(RecordSet& pending, RecordSet& finished, int position, const std::string& shown_name,
                       const std::string& time, FinishedTaskRecord& task) {
  pending.GoToRecord(position);
  task.file_name = pending.ReadText(Field::k下载文件名);
  task.directory = pending.ReadText(Field::k下载路径);
  task.source = pending.ReadText(Field::k歌曲来源);
  task.page_url = pending.ReadText(Field::k播放地址);
  if (!finished.IsOpen()) return true;
  const int before = finished.RecordCount();
  if (finished.AddRecord() != 1) return false;
  finished.WriteField(Field::k文件名, shown_name);
  finished.WriteField(Field::k完成时间, time);
  finished.WriteField(Field::k歌曲来源, task.source);
  finished.WriteField(Field::k下载目录, task.directory);
  finished.MoveNext();
  return finished.RecordCount() == before + 1;
}

}  // namespace

void TaskTable::RemoveLeavingTasks(const std::vector<LeavingTask>& leaving) {
  if (leaving.empty()) return;
  const bool any_finished =
      std::any_of(leaving.begin(), leaving.end(), [](const LeavingTask& task) { return task.finished; });
  // The finished rows go after the restored ones, never before them.
  if (any_finished) FinishRestore();
  std::vector<int> positions;
  positions.reserve(leaving.size());
  for (const LeavingTask& task : leaving) positions.push_back(task.position);

  RecordSet& pending = Pending();
  const int stored = pending.IsOpen() ? pending.RecordCount() : 0;
  const std::string time = DateTimeText(now_());
  std::vector<FinishedTaskRecord> records(leaving.size());
  const auto add_finished_records = [&] {
    for (std::size_t i = 0; i < leaving.size(); ++i) {
      const LeavingTask& task = leaving[i];
      if (!task.finished || task.position >= stored) continue;
      if (!AddFinishedRecord(pending, Finished(), task.position, task.shown_name, time, records[i]))
        return false;
    }
    return true;
  };
  // A finished task waits at 100% in the download list, and a failed one as it stands, for the next
  // tick to try again.
  if (!RemoveTasksAt(positions, any_finished ? std::function<bool()>(add_finished_records) : nullptr)) return;

  for (std::size_t i = 0; i < leaving.size(); ++i) {
    const LeavingTask& task = leaving[i];
    if (task.finished) {
      TellFinished(task.shown_name, time, records[i]);
      continue;
    }
    // The status bar tells it for a few seconds; the run log keeps it.
    if (!task.notice.empty()) window_.ShowBriefNotice(task.notice);
    if (log_ != nullptr) log_->Add(LogKind::kDownloadFailed, task.log_text);
  }
}

void TaskTable::TellFinished(const std::string& shown_name, const std::string& time,
                             const FinishedTaskRecord& task) {
  TaskListView& done = window_.FinishedList();
  const int row = done.AppendRow(shown_name);
  done.SetCellText(row, kDoneColTime, time);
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
}

}  // namespace morvalin
