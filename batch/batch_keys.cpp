// The batch window's keyboard and clipboard: Tab leaves the box, Ctrl+Return presses "解析并下载",
// Escape hides the window; opened with an empty box, the window takes the clipboard's lines that name
// a supported site, selected, so that one keystroke replaces them.
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include "batch/batch_window.h"
#include "batch/clipboard_lines.h"

namespace morvalin {

void BatchWindow::InstallKeys() {
  编辑框1->setTabChangesFocus(true);
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* press = new QShortcut(keys, this);
    QObject::connect(press, &QShortcut::activated, this, [this] {
      if (按钮1->isEnabled()) 按钮1->click();
    });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(escape, &QShortcut::activated, this, [this] { hide(); });
}

void BatchWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  TakeClipboardLines();
}

void BatchWindow::TakeClipboardLines() {
  if (!编辑框1->isEnabled() || !编辑框1->toPlainText().isEmpty()) return;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return;
  const QString lines = SupportedSiteLines(data->text(), sites_);
  if (lines.isEmpty()) return;
  编辑框1->setPlainText(lines);
  编辑框1->selectAll();
  编辑框1->setFocus();
}

}  // namespace morvalin
