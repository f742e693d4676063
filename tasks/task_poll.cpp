// The one-second poll: progress of every task, completion of finished ones, removal of failed ones.
#include <vector>

#include "engine/task_records.h"
#include "engine_api/p2p.h"
#include "engine_api/record_layout.h"
#include "platform/code_page.h"
#include "platform/file_ops.h"
#include "store/task_store.h"
#include "tasks/fail_reason.h"
#include "tasks/number_format.h"
#include "tasks/run_log.h"
#include "tasks/task_table.h"

namespace morvalin {

namespace {

constexpr double kMebibyte = 1048576.0;

// Clears the poll's busy flag however the pass ends.
class BusyFlag {
 public:
  explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TaskTable::PollTasks() {
  // A tick that comes while an earlier pass lets events run is dropped; the next one catches up.
  if (polling_) return;
  BusyFlag busy(polling_);
  // A new pass over the store: it may wait once for another program holding the file.
  store_.TakeBusy();
  double total = 0;
  // Every task present when the tick starts is visited once; tasks appended while the pass yields
  // are visited from the next tick on. The tasks that finished or failed leave together at the end of
  // the pass, in one store transaction: a server that is down fails a thousand tasks at once, and a
  // transaction and a renumbering each made such a pass take seconds. Only the poll removes tasks, so
  // the positions gathered stay valid while the pass yields: appended rows come after them.
  std::vector<LeavingTask> leaving;
  const int count = static_cast<int>(handles_.size());
  for (int position = 0; position < count && position < static_cast<int>(handles_.size()); ++position) {
    VisitRow(position, total, leaving);
    window_.LetPendingEventsRun();
  }
  window_.SetStatusText(Gbk("总下载速度： ") + FormatByteSize(total));
  RemoveLeavingTasks(leaving);
  if (store_.Busy()) NoteStoreWrite(StoreWrite::kBusy);
}

void TaskTable::VisitRow(int position, double& total, std::vector<LeavingTask>& leaving) {
  if (!QueryTask(position)) return;
  TaskListView& list = window_.DownloadList();
  const std::string engine_name = info_block_.szFilename();
  list.SetCellText(position, kColName, engine_name);

  // While another program holds the store, what could not be read is not taken for empty texts: the
  // row keeps its source, the record its name, and a finished task waits for the next tick.
  RecordSet& pending = Pending();
  std::string stored_name;
  std::string source;
  bool stored_read = !store_.Busy();
  if (stored_read) {
    pending.GoToRecord(position);
    stored_name = pending.ReadText(Field::k下载文件名);
    source = pending.ReadText(Field::k歌曲来源);
    stored_read = !store_.Busy();
  }
  if (stored_read && !engine_name.empty() && list.CellText(position, kColName) != stored_name) {
    // The engine may write under another name than the one asked for; the record follows it. An
    // engine that gives no name leaves the stored one as it is.
    if (!stored_name.empty()) {
      LogRenamedTask(pending.ReadText(Field::k下载路径), stored_name, engine_name);
    }
    pending.GoToRecord(position);
    pending.WriteField(Field::k下载文件名, engine_name);
    RenumberPendingRecords(pending);
  }
  if (stored_read && list.CellText(position, kColSource) != source)
    list.SetCellText(position, kColSource, source);

  const std::int32_t speed = info_block_.nSpeed();
  list.SetCellText(position, kColSpeed, FormatByteSize(speed));
  list.SetCellText(position, kColPercent,
                   FixedDecimals(static_cast<double>(info_block_.fPercent()) * 100, 2) + "%");
  list.SetCellText(position, kColReceived,
                   FixedDecimals(static_cast<double>(info_block_.nTotalDownload()) / kMebibyte, 2) + "MB");
  list.SetCellText(position, kColSize,
                   FixedDecimals(static_cast<double>(info_block_.nTotalSize()) / kMebibyte, 2) + "MB");
  total += speed;

  switch (info_block_.stat()) {
    case layout::kStatFinished:
      leaving.push_back({position, true, list.CellText(position, kColName), {}, {}});
      return;
    case layout::kStatDownloading:
      list.SetStateImage(position, kIconDownloading);
      return;
    case layout::kStatPaused:
      list.SetStateImage(position, kIconPaused);
      return;
    case layout::kStatFailed: {
      const std::string name = engine_name.empty() ? stored_name : engine_name;
      const std::string reason = DownloadFailureText(info_block_.fail_code());
      // A task the user deleted has not failed: the run log keeps it, the status bar says nothing.
      std::string notice;
      if (info_block_.fail_code() != XL_FAIL_REMOVED)
        notice = Gbk("下载失败：") + name + Gbk("（") + reason + Gbk("）");
      leaving.push_back({position, false, {}, std::move(notice), FailedTaskText(position, name)});
      return;
    }
    default:
      return;
  }
}

// A name already there in the folder was not this program's partial download, so the engine left it
// alone; otherwise another track's download writes it, or it cannot be a file name as it stands.
void TaskTable::LogRenamedTask(const std::string& directory, const std::string& asked,
                               const std::string& written) {
  if (log_ == nullptr) return;
  const bool there = PathEntryExists(GbkToUtf8(directory + asked));
  const std::string why = there ? Gbk("下载目录中已有同名的文件或文件夹，它不是本程序未完成的下载")
                                : Gbk("该名称正由另一首曲目的下载使用，或不能用作文件名");
  log_->Add(LogKind::kRenamed, Gbk("“") + asked + Gbk("”改存为“") + written + Gbk("”：") + why);
}

// The file name and the engine's reason, with the address so that the user can try it again.
std::string TaskTable::FailedTaskText(int position, const std::string& name) {
  RecordSet& pending = Pending();
  pending.GoToRecord(position);
  const std::string url = pending.ReadText(Field::k文件完整地址);
  std::string text = name + Gbk("：") + DownloadFailureText(info_block_.fail_code());
  if (!url.empty()) text += " " + url;
  return text;
}

}  // namespace morvalin
