#include "app/desktop_opener.h"

#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QUrl>

namespace morvalin {

void OpenWithDesktop(const QString& path, QObject* owner, std::function<void()> failed) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // QDesktopServices only starts xdg-open and reports success whatever it finds; xdg-open's own exit
  // status says whether a program took the path.
  auto* process = new QProcess(owner);
  process->setProgram(QStringLiteral("xdg-open"));
  process->setArguments({path});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, owner,
                   [process, failed](int exit_code, QProcess::ExitStatus status) {
                     if (status != QProcess::NormalExit || exit_code != 0) failed();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, owner, [process, failed](QProcess::ProcessError error) {
    // Only a start that failed ends without `finished`.
    if (error != QProcess::FailedToStart) return;
    failed();
    process->deleteLater();
  });
  process->start();
#else
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) failed();
#endif
}

}  // namespace morvalin
