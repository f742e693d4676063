#include "app/run_log_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>
#include <ctime>
#include <utility>

namespace morvalin {
namespace {

// The kind in the words of the window; the file keeps the kind's short name.
const char* KindWords(LogKind kind) {
  switch (kind) {
    case LogKind::kSkip:
      return "跳过";
    case LogKind::kResolveFailed:
      return "解析失败";
    case LogKind::kTask:
      return "新建任务";
    case LogKind::kDownloadFailed:
      return "下载失败";
    case LogKind::kFinished:
      return "下载完成";
    case LogKind::kConvertFailed:
      return "转换失败";
    case LogKind::kConverted:
      return "转换完成";
    case LogKind::kBatch:
      return "批量解析";
    case LogKind::kTagFailed:
      return "标签失败";
    case LogKind::kTaskNotSaved:
      return "未能保存";
    case LogKind::kStoreNotWritten:
      return "数据库";
    case LogKind::kRenamed:
      return "改名保存";
    case LogKind::kRefused:
      return "拒绝写入";
  }
  return "";
}

}  // namespace

std::string RunLogViewLine(const LogEntry& entry) {
  std::tm local{};
  localtime_r(&entry.time, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + "  " + KindWords(entry.kind) + "  " + entry.text;
}

RunLogView::RunLogView(RunLog& log, QWidget* parent) : QListWidget(parent), log_(log) {
  setUniformItemSizes(true);  // rows of one height keep adding and scrolling cheap
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setContextMenuPolicy(Qt::CustomContextMenu);

  日志菜单 = new QMenu(this);
  复制 = 日志菜单->addAction(QString::fromUtf8("复制"));
  清空 = 日志菜单->addAction(QString::fromUtf8("清空"));
  重试失败的行 = 日志菜单->addAction(QString::fromUtf8("重试失败的行"));
  // Ctrl+C copies too, while the list has the focus.
  auto* copy_key = new QAction(this);
  copy_key->setShortcut(QKeySequence::Copy);
  copy_key->setShortcutContext(Qt::WidgetShortcut);
  addAction(copy_key);
  connect(copy_key, &QAction::triggered, this, [this] { CopySelected(); });
  connect(复制, &QAction::triggered, this, [this] { CopySelected(); });
  connect(清空, &QAction::triggered, this, [this] { ClearAll(); });
  connect(重试失败的行, &QAction::triggered, this, [this] {
    if (can_retry_ && can_retry_() && retry_) retry_();
  });
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });

  for (const LogEntry& entry : log_.Entries()) Append(entry);
  // The log may outlive the view (a window's members go before its child widgets, and the other way
  // round in tests): the observer checks that the view is still there.
  QPointer<RunLogView> self(this);
  log_.SetObserver([self](const LogEntry& entry) {
    if (self) self->Append(entry);
  });
}

void RunLogView::Append(const LogEntry& entry) {
  addItem(QString::fromStdString(RunLogViewLine(entry)));
  while (count() > static_cast<int>(RunLog::kMaxEntries)) delete takeItem(0);
  scrollToBottom();
}

void RunLogView::CopySelected() {
  // In the list's order, whatever the order the rows were picked in.
  QString text;
  for (int i = 0; i < count(); ++i) {
    if (item(i)->isSelected()) text += item(i)->text() + QLatin1Char('\n');
  }
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void RunLogView::ClearAll() {
  clear();
  log_.ClearView();
}

void RunLogView::SetRetryFailedLines(std::function<bool()> can_retry, std::function<void()> retry) {
  can_retry_ = std::move(can_retry);
  retry_ = std::move(retry);
}

void RunLogView::ShowMenu(const QPoint& at) {
  复制->setEnabled(!selectedItems().isEmpty());
  清空->setEnabled(count() > 0);
  重试失败的行->setEnabled(can_retry_ && can_retry_());
  日志菜单->popup(viewport()->mapToGlobal(at));
}

}  // namespace morvalin
