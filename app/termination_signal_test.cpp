#include "app/termination_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "engine/fake_engine.h"
#include "platform/file_ops.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

// Runs events until the window is closed: the engine was ended and the converter file removed.
void ExpectClosedAsByTheUser(MainWindow& window, FakeEngine& engine) {
  for (QDeadlineTimer deadline(10000); window.isVisible() && !deadline.hasExpired();) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(engine.Calls().back(), "XL_UnInit");
  EXPECT_FALSE(FileExists(window.ConverterFile()));
}

TEST(TerminationSignal, EndsTheProgramAsClosingTheWindowDoes) {
  TestApplication();
  ScratchDir run("morvalin-signal");
  FakeEngine engine;
  GlobalObjects globals;
  MainWindow window(globals, engine, run.path());
  window.OnMainWindowCreated();
  window.show();
  ASSERT_TRUE(FileExists(window.ConverterFile()));
  ASSERT_TRUE(CloseOnTerminationSignals(window));

  ASSERT_EQ(raise(SIGTERM), 0);
  ExpectClosedAsByTheUser(window, engine);
}

// A logout while the program starts: the signal comes before the main window exists, is kept, and ends
// the program the same clean way once the event loop runs.
TEST(TerminationSignal, CaughtDuringStartUpClosesTheWindowOnceTheLoopRuns) {
  ASSERT_TRUE(CatchTerminationSignals());
  TestApplication();
  ASSERT_TRUE(CloseDialogsOnTerminationSignals());
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(TerminationRequested());
  // Start-up work that lets events run sees the signal before there is a window to close.
  QApplication::processEvents();

  ScratchDir run("morvalin-signal");
  FakeEngine engine;
  GlobalObjects globals;
  MainWindow window(globals, engine, run.path());
  window.OnMainWindowCreated();
  ASSERT_TRUE(CloseOnTerminationSignals(window));
  window.show();
  ExpectClosedAsByTheUser(window, engine);
}

// A message box of the start-up (before the main window exists) waits for OK; a signal closes it, so that
// the start-up can end instead of waiting for a person who has logged out.
TEST(TerminationSignal, ClosesAStartUpMessageBox) {
  TestApplication();
  ASSERT_TRUE(CloseDialogsOnTerminationSignals());
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Morvalin"), QStringLiteral("start-up problem"),
                  QMessageBox::Ok);
  bool gave_up = false;
  QTimer::singleShot(100, [] { raise(SIGTERM); });
  QTimer::singleShot(20000, &box, [&] {
    gave_up = true;
    box.close();
  });
  box.exec();
  EXPECT_FALSE(gave_up);
  EXPECT_TRUE(TerminationRequested());
}

}  // namespace
}  // namespace morvalin::test
