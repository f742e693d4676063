#include "app/termination_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDeadlineTimer>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "engine/fake_engine.h"
#include "platform/file_ops.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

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
  for (QDeadlineTimer deadline(10000); window.isVisible() && !deadline.hasExpired();) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(engine.Calls().back(), "XL_UnInit");
  EXPECT_FALSE(FileExists(window.ConverterFile()));
}

}  // namespace
}  // namespace morvalin::test
