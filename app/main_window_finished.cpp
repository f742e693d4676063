// The finished list's commands: open a finished track, or the folder that holds it, in the desktop's
// programs; and the status bar's second part, which tells what the user should know for a while.
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include "app/desktop_notifier.h"
#include "app/desktop_opener.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "platform/code_page.h"

namespace morvalin {

// Joins with exactly one slash: "a" and "x.mp3" give "a/x.mp3", as does "a/"; an empty directory
// leaves the bare name, a relative path.
QString FinishedFilePath(std::string_view directory, std::string_view file_name) {
  QString folder = ToQString(directory);
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + ToQString(file_name);
}

void MainWindow::OpenFinishedTrack(FinishedTarget target) {
  // Without a selection (-1) nothing happens.
  const int row = finished_view_.SelectedRow();
  if (row < 0) return;
  const std::string directory = finished_view_.CellText(row, kDoneColDirectory);
  const QString file = FinishedFilePath(directory, finished_view_.CellText(row, kDoneColName));
  // Derived from the joined path, so a bare name resolves against the current working folder.
  const QString folder = QFileInfo(file).absolutePath();
  // A file that exists implies its folder exists, so the folder check matters mainly for the
  // folder command.
  if (target == FinishedTarget::kFile && !QFileInfo(file).isFile()) {
    ShowNotice(QString::fromUtf8("文件已不存在：") + file, kNoticeMs);
    return;
  }
  if (!QFileInfo(folder).isDir()) {
    ShowNotice(QString::fromUtf8("文件夹已不存在：") + folder, kNoticeMs);
    return;
  }
  const QString path = target == FinishedTarget::kFile ? file : folder;
  // The path is captured by value because the opener may call `failed` after this method has
  // returned.
  open_path_(path, [this, path] { ShowNotice(QString::fromUtf8("无法打开：") + path, kNoticeMs); });
}

void MainWindow::ShowFinishedMenu() {
  // The open commands hide without a selection; 清空日志 always shows.
  const bool selected = finished_view_.SelectedRow() != -1;
  打开文件->setVisible(selected);
  打开所在文件夹->setVisible(selected);
  日志->popup(QCursor::pos());
}

// Zero or less stops the timer, so the text stays until the next notice.
void MainWindow::ShowNotice(const QString& text, int milliseconds) {
  notice_part_->setText(text);
  if (milliseconds > 0) {
    notice_timer_->start(milliseconds);
  } else {
    notice_timer_->stop();
  }
}

void MainWindow::SetLastingNotice(const QString& text) {
  lasting_notice_ = text;
  // While a timed notice shows, the lasting one is only stored; the timer's timeout puts it back.
  if (!notice_timer_->isActive()) notice_part_->setText(text);
}

QString MainWindow::NoticeText() const { return notice_part_->text(); }

void MainWindow::ShowBriefNotice(std::string_view text) { ShowNotice(ToQString(text), kNoticeMs); }

void MainWindow::BuildFinishedCommands() {
  // Owned by 日志 and inserted before 清空日志, so the menu reads open file, open folder, a separator,
  // then clear.
  打开文件 = new QAction(QString::fromUtf8("打开文件"), 日志);
  打开所在文件夹 = new QAction(QString::fromUtf8("打开所在文件夹"), 日志);
  日志->insertAction(清空日志, 打开文件);
  日志->insertAction(清空日志, 打开所在文件夹);
  日志->insertSeparator(清空日志);
  // The default opener; SetPathOpener replaces it.
  open_path_ = [this](const QString& path, std::function<void()> failed) {
    OpenWithDesktop(path, this, std::move(failed));
  };
  notifier_ = new DesktopNotifier(this);
  notice_timer_ = new QTimer(this);
  notice_timer_->setSingleShot(true);
  QObject::connect(notice_timer_, &QTimer::timeout, this, [this] { notice_part_->setText(lasting_notice_); });
  QObject::connect(打开文件, &QAction::triggered, this, [this] { OpenFinishedTrack(FinishedTarget::kFile); });
  QObject::connect(打开所在文件夹, &QAction::triggered, this,
                   [this] { OpenFinishedTrack(FinishedTarget::kFolder); });
  // A double-click opens the folder, not the track.
  QObject::connect(完成列表框, &QTreeView::doubleClicked, this,
                   [this] { OpenFinishedTrack(FinishedTarget::kFolder); });
}

}  // namespace morvalin
