#include "app/folder_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace morvalin {

QString ChooserStartFolder(const QString& field_text) {
  if (!QDir::isAbsolutePath(field_text)) return QDir::homePath();
  // A folder that does not exist yet (the default download folder before the first track) starts the
  // chooser where it would be made; one whose only existing folder above it is the root is likely a
  // mistyped path, so the chooser starts at home instead.
  const QString wanted = QDir::cleanPath(field_text);
  for (QString folder = wanted;; folder = QFileInfo(folder).path()) {
    if (QDir(folder).isRoot()) return folder == wanted ? folder : QDir::homePath();
    if (QFileInfo(folder).isDir()) return folder;
  }
}

QString ChooseDownloadFolder(QWidget* owner, const QString& field_text) {
  return QFileDialog::getExistingDirectory(owner, QString::fromUtf8("保存文件"),
                                           ChooserStartFolder(field_text), QFileDialog::ShowDirsOnly);
}

}  // namespace morvalin
