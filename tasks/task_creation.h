#pragma once
// Task creation: one resolved item becomes a running download with its record in 下载记录 and its row
// in the download list. The record is saved first; only a task whose record is on disk gets its engine
// task and its row, so the new task takes the last place of the records, the handles and the rows
// together, whatever fails. UI thread only (the batch worker reaches it through a blocking queued
// call).
#include <string>
#include <vector>

namespace morvalin {

class TaskTable;

// Adds a record to 记录集1 with 文件完整地址, 下载文件名, 下载路径 and 歌曲来源, renumbers the records and
// saves them (one transaction); then AppendTask with the media URL, the file name and the directory,
// exactly as given, and a "task" entry in the table's run log (when it has one) with the file name and
// the address. When the record cannot be saved (another program holds the store longer than a write
// waits, a full disk, a read-only file) no task is made: the run log gets a "task-not-saved" entry
// naming the file, the reason and the address. Without an open store the task still runs and is
// listed, and nothing is kept.
void CreateResolvedTask(TaskTable& table, const std::string& media_url, const std::string& file_name,
                        const std::string& directory, const std::string& host_key);

// One task of a group, its texts in code page 936. Its play page, when known, is written into the
// record's 播放地址.
struct NewTask {
  std::string media_url;
  std::string file_name;
  std::string directory;
  std::string host_key;
  std::string page_url = {};  // the play page; kept in 播放地址 for the track's tags
};

// The tasks of one group, in order, each created as CreateResolvedTask creates one, but with their
// records saved together: one store transaction, the records renumbered once at its end and committed
// before any task is made. So a group costs one durable save instead of two per task, and every task
// of the group is on disk when it returns (none of it when the process dies before). When the group
// cannot be saved, none of its tasks is made and each gets its "task-not-saved" entry.
void CreateResolvedTasks(TaskTable& table, const std::vector<NewTask>& tasks);

}  // namespace morvalin
