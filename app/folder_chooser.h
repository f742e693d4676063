#pragma once
// The folder browser of the settings panel: the desktop's folder chooser titled "保存文件", showing
// folders only, modal over its owner.
#include <QString>

class QWidget;

namespace morvalin {

// The folder the chooser opens at for the directory field's text: that folder when it exists, else the
// nearest existing folder above it, else the user's home. Only an absolute path is followed.
QString ChooserStartFolder(const QString& field_text);

// Opens the chooser over `owner` at ChooserStartFolder(field_text). Returns the chosen folder (native
// path, as the chooser gives it) or "" when the user cancelled.
QString ChooseDownloadFolder(QWidget* owner, const QString& field_text);

}  // namespace morvalin
