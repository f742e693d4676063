#include "tasks/task_creation.h"

#include "base/debug_log.h"
#include "store/store_transaction.h"
#include "store/task_store.h"
#include "tasks/run_log.h"
#include "tasks/task_table.h"

namespace morvalin {
namespace {

// Appends the task and, when 记录集1 adds a record, fills it in (saved by the next move); false when
// no record was added.
bool AppendTaskWithRecord(TaskTable& table, const std::string& media_url, const std::string& file_name,
                          const std::string& directory, const std::string& host_key,
                          const std::string& page_url = {}) {
  table.AppendTask(media_url, file_name, directory);
  if (RunLog* log = table.Log()) log->Add(LogKind::kTask, file_name + " " + media_url);

  RecordSet& 记录集1 = table.Pending();
  if (记录集1.AddRecord() != 1) return false;
  记录集1.WriteField(Field::k文件完整地址, media_url);
  记录集1.WriteField(Field::k下载文件名, file_name);
  记录集1.WriteField(Field::k下载路径, directory);
  记录集1.WriteField(Field::k歌曲来源, host_key);
  if (!page_url.empty()) 记录集1.WriteField(Field::k播放地址, page_url);
  return true;
}

}  // namespace

void CreateResolvedTask(TaskTable& table, const std::string& media_url, const std::string& file_name,
                        const std::string& directory, const std::string& host_key) {
  if (AppendTaskWithRecord(table, media_url, file_name, directory, host_key)) {
    RenumberPendingRecords(table.Pending());
  }
}

void CreateResolvedTasks(TaskTable& table, const std::vector<NewTask>& tasks) {
  RecordSet& 记录集1 = table.Pending();
  StoreTransaction group(记录集1);
  bool added = false;
  for (const NewTask& task : tasks) {
    try {
      added |= AppendTaskWithRecord(table, task.media_url, task.file_name, task.directory, task.host_key,
                                    task.page_url);
    } catch (...) {
      DebugLogCurrentException("CreateResolvedTasks");
    }
  }
  // Numbering once for the whole group gives the numbers numbering after each task would.
  if (added) RenumberPendingRecords(记录集1);
  group.Commit();
}

}  // namespace morvalin
