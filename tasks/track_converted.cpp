// A Flash-video download converted after it finished: its finished row and record name the ".mp3"
// that took the place of the ".flv", so that the list names a file that exists.
#include <string>

#include "store/task_store.h"
#include "tasks/task_table.h"

namespace morvalin {
namespace {

// "<dir>/" and "<name>" of a full path; the directory keeps its final separator, as stored.
std::pair<std::string, std::string> SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

}  // namespace

void TaskTable::TrackConverted(std::string_view flv_path, std::string_view mp3_path) {
  const auto [directory, flv_name] = SplitPath(flv_path);
  const std::string mp3_name = SplitPath(mp3_path).second;
  if (flv_name.empty() || mp3_name.empty()) return;
  std::string page_url;
  if (auto it = converting_pages_.find(std::string(flv_path)); it != converting_pages_.end()) {
    page_url = std::move(it->second);
    converting_pages_.erase(it);
  }
  if (on_track_ready_) on_track_ready_(std::string(mp3_path), page_url);
  // The row and record are the newest ones of that file, normally the last: search from the end.
  TaskListView& done = window_.FinishedList();
  for (int row = done.RowCount() - 1; row >= 0; --row) {
    if (done.CellText(row, kDoneColName) == flv_name && done.CellText(row, kDoneColDirectory) == directory) {
      done.SetCellText(row, kDoneColName, mp3_name);
      break;
    }
  }
  RecordSet& finished = Finished();
  for (int i = finished.RecordCount() - 1; i >= 0; --i) {
    finished.GoToRecord(i);
    if (finished.ReadText(Field::k文件名) == flv_name && finished.ReadText(Field::k下载目录) == directory) {
      finished.WriteField(Field::k文件名, mp3_name);
      finished.MoveNext();  // saves the edit
      break;
    }
  }
}

}  // namespace morvalin
