#pragma once
// Task creation: one resolved item becomes a running download with its row in the download list and
// its record in 下载记录. The new task takes the last place of the handles, the rows and the records.
// UI thread only (the batch worker reaches it through a blocking queued call).
#include <string>

namespace morvalin {

class TaskTable;

// AppendTask with the media URL, the file name and the directory, exactly as given; then, only when
// 记录集1 adds a record, writes 文件完整地址, 下载文件名, 下载路径 and 歌曲来源 into it and renumbers the
// records (which also saves the new one). Without an open store the task still runs and is listed.
// The table's run log, when it has one, gets a "task" entry with the file name and the address.
void CreateResolvedTask(TaskTable& table, const std::string& media_url, const std::string& file_name,
                        const std::string& directory, const std::string& host_key);

}  // namespace morvalin
