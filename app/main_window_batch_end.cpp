// The end of a batch as the user is told of it: the status bar's second part, and a desktop
// notification while the user is busy in another window.
#include <QTabWidget>

#include "app/desktop_notifier.h"
#include "app/main_window.h"
#include "app/run_log_view.h"
#include "resolve/line_outcome.h"

namespace morvalin {

QString BatchEndText(const BatchSummary& summary) {
  return QString::fromUtf8("批量完成：%1 首舞曲，失败 %2 行，跳过 %3 行")
      .arg(summary.tracks)
      .arg(summary.failed)
      .arg(summary.skipped);
}

void MainWindow::BatchEnded(const BatchSummary& summary) {
  const QString text = BatchEndText(summary);
  SetLastingNotice(text);
  if (isActiveWindow()) return;
  notifier_->Notify(text, QString(), [this] { ShowRunLog(); });
}

void MainWindow::ShowRunLog() {
  高级选择夹1->setCurrentIndex(高级选择夹1->indexOf(运行日志列表->parentWidget()));
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

}  // namespace morvalin
