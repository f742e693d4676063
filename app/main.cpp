// The program morvalin: the toolkit, the three global objects, the main window, the event loop.
#include <QApplication>
#include <memory>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "app/startup_report.h"
#include "app/termination_signal.h"
#include "engine/engine_binding.h"
#include "platform/run_directory.h"
#include "platform/user_folders.h"
#include "platform/user_paths.h"

int main(int argc, char* argv[]) {
  // Before anything else: a session that ends while the program starts (a logout) ends it cleanly.
  morvalin::CatchTerminationSignals();
  QApplication application(argc, argv);  // the command line is not otherwise read
  morvalin::CloseDialogsOnTerminationSignals();
  // Ties the windows to the installed desktop entry (its name and icon in the desktop's task list).
  QGuiApplication::setDesktopFileName(QStringLiteral("example.morvalin.Morvalin"));
  morvalin::InstallQtChineseTranslations(application);

  // A copy that can write its own folder keeps its files beside itself; an installed one uses the
  // user's folders, made ready here.
  const morvalin::ProgramPaths paths =
      morvalin::ChooseProgramPaths(morvalin::GatherPathFacts(morvalin::RunDirectory()));
  const std::vector<morvalin::FolderProblem> folder_problems = morvalin::PrepareUserFolders(paths);

  // The engine library is loaded at its first call; when it or one of its functions is missing the
  // user is told so and the program ends.
  morvalin::DlopenEngine engine(paths.engine_library, morvalin::ReportEngineMissing);

  // Freed after the main window, by the exit clean-up; the engine library is unloaded after them.
  auto globals = std::make_unique<morvalin::GlobalObjects>();
  {
    morvalin::MainWindow window(*globals, engine, paths);
    window.OnMainWindowCreated();
    morvalin::ReportStartupProblems(window, folder_problems);
    morvalin::CloseOnTerminationSignals(window);
    window.show();
    application.exec();
  }
  globals.reset();
  return 0;
}
