#include "tasks/task_creation.h"

#include "base/debug_log.h"
#include "platform/code_page.h"
#include "store/store_transaction.h"
#include "store/task_store.h"
#include "tasks/run_log.h"
#include "tasks/store_outcome.h"
#include "tasks/task_table.h"

namespace morvalin {
namespace {

// Adds the task's record to 记录集1 and saves it with a move; true when it was saved.
bool SaveRecord(RecordSet& 记录集1, const NewTask& task) {
  const int before = 记录集1.RecordCount();
  if (记录集1.AddRecord() != 1) return false;
  记录集1.WriteField(Field::k文件完整地址, task.media_url);
  记录集1.WriteField(Field::k下载文件名, task.file_name);
  记录集1.WriteField(Field::k下载路径, task.directory);
  记录集1.WriteField(Field::k歌曲来源, task.host_key);
  if (!task.page_url.empty()) 记录集1.WriteField(Field::k播放地址, task.page_url);
  记录集1.MoveNext();
  return 记录集1.RecordCount() == before + 1;
}

// Saves the records of `tasks` as one transaction, numbered once at its end; the outcome of the
// whole: kSaved when every record is on disk, else none of them is.
StoreWrite SaveRecords(RecordSet& 记录集1, const std::vector<NewTask>& tasks) {
  return SaveAsOne(记录集1, nullptr, [&] {
    for (const NewTask& task : tasks) {
      bool saved = false;
      try {
        saved = SaveRecord(记录集1, task);
      } catch (...) {
        DebugLogCurrentException("CreateResolvedTasks");
      }
      if (!saved) return false;
    }
    // Numbering once for the whole group gives the numbers numbering after each task would.
    RenumberPendingRecords(记录集1);
    return true;
  });
}

// The task whose record is kept: its engine task and its row.
void ShowTask(TaskTable& table, const NewTask& task) {
  table.AppendTask(task.media_url, task.file_name, task.directory);
  if (RunLog* log = table.Log()) log->Add(LogKind::kTask, task.file_name + " " + task.media_url);
}

}  // namespace

void CreateResolvedTask(TaskTable& table, const std::string& media_url, const std::string& file_name,
                        const std::string& directory, const std::string& host_key) {
  CreateResolvedTasks(table, {NewTask{media_url, file_name, directory, host_key, {}}});
}

void CreateResolvedTasks(TaskTable& table, const std::vector<NewTask>& tasks) {
  if (tasks.empty()) return;
  RecordSet& 记录集1 = table.Pending();
  // Without an open store the tasks run and are listed, and nothing is kept (start-up said so).
  StoreWrite outcome = StoreWrite::kNotOpen;
  if (记录集1.IsOpen()) {
    table.Store().TakeBusy();  // a new pass over the store: it may wait once for a busy file
    outcome = SaveRecords(记录集1, tasks);
    table.NoteStoreWrite(outcome);
  }
  if (outcome == StoreWrite::kSaved || outcome == StoreWrite::kNotOpen) {
    for (const NewTask& task : tasks) {
      try {
        ShowTask(table, task);
      } catch (...) {
        DebugLogCurrentException("CreateResolvedTasks");
      }
    }
    return;
  }
  // A task whose record is not on disk is not made at all: the next start would not know it, and a
  // row without its record would pair every later row with the next task's record.
  RunLog* log = table.Log();
  if (log == nullptr) return;
  for (const NewTask& task : tasks) {
    log->Add(LogKind::kTaskNotSaved, task.file_name + Gbk("：未能保存，任务未创建（") +
                                         StoreWriteReason(outcome) + Gbk("） ") + task.media_url);
  }
}

}  // namespace morvalin
