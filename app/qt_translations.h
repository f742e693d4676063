#pragma once
// Qt's own texts (the standard buttons 是/否/确定/取消, the folder chooser) in Chinese, to match the
// program's windows whatever the desktop's language.
class QCoreApplication;

namespace morvalin {

// Loads qtbase_zh_CN from Qt's translations folder and installs it in `application`, which owns it.
// Returns false, leaving Qt's texts in English, when the translation is not installed.
bool InstallQtChineseTranslations(QCoreApplication& application);

}  // namespace morvalin
