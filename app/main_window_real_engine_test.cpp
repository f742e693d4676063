// The program's window over the real engine library: a task restored from the store downloads from a
// fixture server while the window's own timer polls it, and ends in the finished list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <filesystem>

#include "app/global_objects.h"
#include "app/list_view_access.h"
#include "app/main_window.h"
#include "engine/engine_binding.h"
#include "platform/code_page.h"
#include "platform/file_ops.h"
#include "store/empty_store.h"
#include "tasks/task_test_fixture.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

TEST(MainWindowRealEngine, RestoredTaskDownloadsUnderTheTimerAndFinishes) {
  TestApplication();
  const ScratchDir run("morvalin-app-real-engine");
  FixtureServer server;
  std::string track(300 * 1024, '\0');
  for (std::size_t i = 0; i < track.size(); ++i) track[i] = static_cast<char>(i * 7);
  server.ServeData("/media/restored.mp3", track);
  const std::string music = run.File("music/");
  std::filesystem::create_directories(music);
  {
    std::filesystem::create_directories(run.File("data"));
    const std::string path = run.File("data/Data.mdb");
    CreateEmptyStore(path, std::string(kStorePassword));
    TaskStore store;
    store.OpenStore(path, std::string(kStorePassword));
    RecordSet& settings = store.记录集2;
    ASSERT_EQ(settings.AddRecord(), 1);
    settings.WriteField(Field::k下载速度, "9999");
    settings.WriteField(Field::k下载路径, Utf8ToGbk(music));
    settings.WriteField(Field::k自动下载, 1);
    settings.MoveNext();
    RecordSet& pending = store.记录集1;
    ASSERT_EQ(pending.AddRecord(), 1);
    pending.WriteField(Field::k文件完整地址, server.Url("/media/restored.mp3"));
    pending.WriteField(Field::k下载文件名, "restored.mp3");
    pending.WriteField(Field::k下载路径, Utf8ToGbk(music));
    pending.WriteField(Field::k歌曲来源, "sitea.example");
    RenumberPendingRecords(pending);
  }

  DlopenEngine engine(std::string(MORVALIN_RUN_DIR) + "/p2p.so");
  GlobalObjects globals;
  MainWindow window(globals, engine, run.path());
  window.OnMainWindowCreated();
  window.show();
  EXPECT_EQ(window.TimerPeriod(), 1000);
  EXPECT_TRUE(window.选择框1->isChecked());

  QDeadlineTimer deadline(90000);
  while (ShownRows(window.完成列表框) == 0 && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 100);
  }
  ASSERT_EQ(ShownRows(window.完成列表框), 1);
  EXPECT_EQ(ShownText(window.完成列表框, 0, 0), "restored.mp3");
  EXPECT_EQ(ShownText(window.完成列表框, 0, 2), "sitea.example");
  EXPECT_EQ(ShownRows(window.下载列表框), 0);
  EXPECT_EQ(window.Store().记录集1.RecordCount(), 0);
  EXPECT_EQ(window.Store().记录集3.RecordCount(), 1);
  EXPECT_EQ(ReadWholeFile(music + "restored.mp3"), track);

  window.close();
  EXPECT_FALSE(FileExists(window.ConverterFile()));
}

}  // namespace
}  // namespace morvalin::test
