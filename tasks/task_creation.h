#pragma once
// Task creation: one resolved item becomes a running download with its row in the download list and
// its record in 下载记录. The new task takes the last place of the handles, the rows and the records.
// UI thread only (the batch worker reaches it through a blocking queued call).
#include <string>
#include <vector>

namespace morvalin {

class TaskTable;

// AppendTask with the media URL, the file name and the directory, exactly as given; then, only when
// 记录集1 adds a record, writes 文件完整地址, 下载文件名, 下载路径 and 歌曲来源 into it and renumbers the
// records (which also saves the new one). Without an open store the task still runs and is listed.
// The table's run log, when it has one, gets a "task" entry with the file name and the address.
void CreateResolvedTask(TaskTable& table, const std::string& media_url, const std::string& file_name,
                        const std::string& directory, const std::string& host_key);

// One task of a group, its texts in code page 936. Its play page, when known, is written into the
// record's 播放地址.
struct NewTask {
  std::string media_url;
  std::string file_name;
  std::string directory;
  std::string host_key;
  std::string page_url;  // the play page; kept in 播放地址 for the track's tags
};

// The tasks of one group, in order, each created as CreateResolvedTask creates one, but with their
// records saved together: one store transaction, the records renumbered once at its end and committed
// before this returns. So a group costs one durable save instead of two per task, and every task of
// the group is on disk when it returns (none of it when the process dies before). A task whose
// creation throws is passed over and the group goes on.
void CreateResolvedTasks(TaskTable& table, const std::vector<NewTask>& tasks);

}  // namespace morvalin
