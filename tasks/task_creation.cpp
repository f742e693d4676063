#include "tasks/task_creation.h"

#include "store/task_store.h"
#include "tasks/run_log.h"
#include "tasks/task_table.h"

namespace morvalin {

void CreateResolvedTask(TaskTable& table, const std::string& media_url, const std::string& file_name,
                        const std::string& directory, const std::string& host_key) {
  table.AppendTask(media_url, file_name, directory);
  if (RunLog* log = table.Log()) log->Add(LogKind::kTask, file_name + " " + media_url);

  RecordSet& 记录集1 = table.Pending();
  if (记录集1.AddRecord() != 1) return;
  记录集1.WriteField(Field::k文件完整地址, media_url);
  记录集1.WriteField(Field::k下载文件名, file_name);
  记录集1.WriteField(Field::k下载路径, directory);
  记录集1.WriteField(Field::k歌曲来源, host_key);
  RenumberPendingRecords(记录集1);
}

}  // namespace morvalin
