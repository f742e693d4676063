// The program morvalin: the toolkit, the three global objects, the main window, the event loop.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "app/single_copy.h"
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

  // One copy per store: a later start on a store that a running copy holds opens nothing and brings
  // that copy's window to the front instead.
  morvalin::SingleCopy single_copy(paths.store_file);
  switch (single_copy.ClaimStore()) {
    case morvalin::SingleCopy::Claim::kOwner:
      break;
    case morvalin::SingleCopy::Claim::kHandedOver:
      std::fprintf(stderr, "morvalin: %s\n", morvalin::HandedOverText(paths.store_file).c_str());
      return 0;
    case morvalin::SingleCopy::Claim::kHolderSilent: {
      const std::string text = morvalin::HolderSilentText(paths.store_file);
      std::fprintf(stderr, "morvalin: %s\n", text.c_str());
      if (morvalin::TerminationRequested()) return 0;
      QMessageBox::critical(nullptr, QStringLiteral("Morvalin"), QString::fromStdString(text));
      return morvalin::TerminationRequested() ? 0 : 1;
    }
  }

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
    // A later start's request that came during the start-up finds the window shown already.
    single_copy.SetBringToFront([&window] { window.BringToFront(); });
    application.exec();
    // Ending: a later start now waits for the lock, which goes once everything is saved.
    single_copy.StopListening();
    single_copy.SetBringToFront(nullptr);
  }
  globals.reset();
  return 0;
}
