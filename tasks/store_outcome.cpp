/*
 * Words a failed store write as a code-page-936 reason, and logs a store trouble once until a save
 * succeeds.
 */
#include "tasks/store_outcome.h"

#include "platform/code_page.h"
#include "tasks/run_log.h"
#include "tasks/task_table.h"

namespace morvalin {

std::string StoreWriteReason(StoreWrite outcome) {
  switch (outcome) {
    case StoreWrite::kSaved:
      return {};
    case StoreWrite::kNotOpen:
      return Gbk("数据库未打开");
    case StoreWrite::kBusy:
      return Gbk("数据库正被其他程序使用");
    case StoreWrite::kFull:
      return Gbk("磁盘已满");
    case StoreWrite::kReadOnly:
      return Gbk("数据库只读");
    case StoreWrite::kFailed:
      break;
  }
  // kFailed, and any value outside the enumerators, gets the general failure text.
  return Gbk("数据库写入失败");
}

void TaskTable::NoteStoreWrite(StoreWrite outcome) {
  // Without a store nothing is kept by design, which start-up has said already.
  if (outcome == StoreWrite::kSaved || outcome == StoreWrite::kNotOpen) {
    store_trouble_ = StoreWrite::kSaved;
    return;
  }
  // A repeat of the trouble last logged adds nothing; a kSaved or kNotOpen outcome resets
  // store_trouble_, so the next trouble is logged again.
  if (outcome == store_trouble_) return;
  store_trouble_ = outcome;
  if (log_ != nullptr) {
    log_->Add(LogKind::kStoreNotWritten,
              Gbk("无法写入数据库（") + StoreWriteReason(outcome) + Gbk("），下载记录暂未保存，稍后重试"));
  }
}

}  // namespace morvalin
