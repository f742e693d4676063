/*
 * Drives MainWindow against a FakeEngine that records each engine call as a string, checking
 * start-up with and without a saved store, settings, dialogs, the task menu, polling and the
 * finished list. Each test makes its window through MainWindowTest::Start, which constructs it,
 * runs OnMainWindowCreated and shows it. A store, when wanted, is written beforehand to
 * data/Data.mdb in the scratch run directory and closed by leaving its block. Message boxes are
 * modal, so AnswerNextMessageBox is armed before the click that opens one; it clicks the chosen
 * button and records title and text for the checks.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/converter_image.h"
#include "app/global_objects.h"
#include "app/list_view_access.h"
#include "batch/batch_test_support.h"
#include "batch/batch_window.h"
#include "engine/fake_engine.h"
#include "engine_api/record_layout.h"
#include "platform/code_page.h"
#include "platform/file_ops.h"
#include "store/empty_store.h"
#include "tasks/number_format.h"
#include "tasks/task_test_fixture.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

using Strings = std::vector<std::string>;

// Answers the next message box that opens with `button`, and tells what it showed.
struct MessageBoxSeen {
  QString title;
  QString text;
  bool seen = false;
};
// Checks the active modal widget every 10 ms; ticks with no message box open do nothing, so it
// must be armed before the action that opens the box, whose modal loop keeps the timer firing.
// After the first box the timer stops and deletes itself, and `seen`, captured by reference, must
// outlive that moment.
void AnswerNextMessageBox(QMessageBox::StandardButton button, MessageBoxSeen& seen) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, button, &seen] {
    // qobject_cast gives null for any other modal widget too, so such a dialog is simply waited
    // out.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // Read before the click, because clicking closes the box.
    seen = {box->windowTitle(), box->text(), true};
    timer->stop();
    timer->deleteLater();
    box->button(button)->click();
  });
  timer->start(10);
}

// Members are destroyed in reverse order, so window_ goes before engine_ and globals_, which it
// was built with, and scratch_ goes last of all.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() { TestApplication(); }

  // Can run again after window_.reset(), as the unreadable-store test does once per case.
  void Start() {
    window_ = std::make_unique<MainWindow>(globals_, engine_, scratch_.path());
    window_->OnMainWindowCreated();
    window_->show();
  }
  // A store file in the run directory, prepared before the start.
  RecordSet& PrepareStore(TaskStore& store) {
    std::filesystem::create_directories(scratch_.File("data"));
    const std::string path = scratch_.File("data/Data.mdb");
    CreateEmptyStore(path, std::string(kStorePassword));
    store.OpenStore(path, std::string(kStorePassword));
    return store.记录集1;
  }

  ScratchDir scratch_{"morvalin-app"};
  FakeEngine engine_;
  GlobalObjects globals_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, FirstStartWithoutStoreWritesTheConverterAndInitialisesTheEngine) {
  Start();
  const std::string converter = scratch_.File(kConverterFileName);
  const std::string image = ReadWholeFile(std::string(MORVALIN_RUN_DIR) + "/kestrovan");
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(ReadWholeFile(converter) == image);  // byte for byte
  struct stat info {};
  ASSERT_EQ(stat(converter.c_str(), &info), 0);
  // The 0777 mask keeps only the permission bits, so this asserts owner read, write and execute
  // and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  EXPECT_EQ(engine_.Calls(), Strings{"XL_Init"});
  EXPECT_EQ(window_->编辑框_下载速度->text().toStdString(), kDefaultSpeedText);
  EXPECT_EQ(window_->编辑框_储存路径->text().toStdString(), DefaultDownloadDirectory());
  EXPECT_TRUE(window_->编辑框_储存路径->text().endsWith(QString::fromUtf8("/DJ舞曲/")));
  EXPECT_FALSE(window_->选择框1->isChecked());
  EXPECT_EQ(ShownRows(window_->下载列表框), 0);
  // With nothing restored the poll timer is not running, reported as period 0.
  EXPECT_EQ(window_->TimerPeriod(), 0);
  ASSERT_NE(window_->Batch(), nullptr);
  EXPECT_FALSE(window_->Batch()->isVisible());
  QTest::mouseClick(window_->按钮1, Qt::LeftButton);
  EXPECT_TRUE(window_->Batch()->isVisible());

  window_->close();
  // Closed twice on purpose: the calls below still hold exactly one XL_UnInit.
  window_->close();
  EXPECT_EQ(engine_.Calls(), (Strings{"XL_Init", "XL_UnInit"}));
  EXPECT_FALSE(FileExists(converter));
}

// A later start of the program asks the running one to show its window: restored from minimised or
// hidden, in front.
TEST_F(MainWindowTest, BringToFrontRestoresAMinimisedOrHiddenWindow) {
  Start();
  window_->showMinimized();
  window_->BringToFront();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());
  window_->hide();
  window_->BringToFront();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());
  // Once closed, the program is ending: nothing comes back.
  window_->close();
  window_->BringToFront();
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(MainWindowTest, SavedTasksReachTheEngineBeforeInit) {
  {
    TaskStore store;
    RecordSet& pending = PrepareStore(store);
    ASSERT_EQ(store.记录集2.AddRecord(), 1);
    store.记录集2.WriteField(Field::k下载速度, "300");
    store.记录集2.WriteField(Field::k自动下载, 0);
    store.记录集2.MoveNext();
    for (const char* name : {"one.mp3", "two.mp3", "three.flv"}) {
      ASSERT_EQ(pending.AddRecord(), 1);
      pending.WriteField(Field::k文件完整地址, std::string("http://media.sitea.example/") + name);
      pending.WriteField(Field::k下载文件名, name);
      pending.WriteField(Field::k下载路径, "/music/");
      RenumberPendingRecords(pending);
    }
  }
  Start();
  // Speed limit first, then each saved task in store order is created, started and stopped with
  // handles 1 to 3, and XL_Init comes only at the end.
  EXPECT_EQ(engine_.Calls(), (Strings{"XL_SetSpeedLimit 300", "XL_CreateTask", "XL_StartTask 1",
                                      "XL_StopTask 1", "XL_CreateTask", "XL_StartTask 2", "XL_StopTask 2",
                                      "XL_CreateTask", "XL_StartTask 3", "XL_StopTask 3", "XL_Init"}));
  EXPECT_EQ(ShownRows(window_->下载列表框), 3);
  EXPECT_EQ(ShownText(window_->下载列表框, 2, 0), "three.flv");
  // Restored tasks leave the poll timer at 1000 ms even though automatic downloading was stored as
  // 0.
  EXPECT_EQ(window_->TimerPeriod(), 1000);
}

// Each case removes and remakes data/Data.mdb, clears the engine's call list so only this start
// counts, and resets window_ at the end so the next Start builds afresh.
TEST_F(MainWindowTest, UnreadableStoreLeavesTheProgramWithoutPersistence) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"other password", [](const std::string& path) { CreateEmptyStore(path, "not-the-password"); }},
      {"damaged", [](const std::string& path) { WriteWholeFile(path, std::string(4096, '\x5a')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(scratch_.File("data"));
    const std::string path = scratch_.File("data/Data.mdb");
    std::filesystem::remove(path);
    c.make(path);
    engine_.ClearCalls();
    Start();
    EXPECT_EQ(engine_.Calls(), Strings{"XL_Init"});
    EXPECT_FALSE(window_->Store().记录集1.IsOpen());
    // Still usable: a task is listed and polled.
    window_->Tasks().AppendTask("http://media.sitea.example/a.mp3", "a.mp3", "/music/");
    window_->Tasks().PollTasks();
    // Column 1 of the polled row shows this placeholder rather than a figure.
    EXPECT_EQ(ShownText(window_->下载列表框, 0, 1), QString::fromUtf8("————"));
    window_.reset();
  }
}

// The first Apply with 99 is refused in a box and the field is reset to kUnlimitedSpeedText; the
// second Apply saves that text and passes it to the engine.
TEST_F(MainWindowTest, ApplyShowsTheMessagesInBoxes) {
  Start();
  window_->编辑框_下载速度->setText("99");
  MessageBoxSeen seen;
  AnswerNextMessageBox(QMessageBox::Ok, seen);
  QTest::mouseClick(window_->按钮2, Qt::LeftButton);
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, QString::fromUtf8("信息："));
  EXPECT_EQ(seen.text, QString::fromUtf8("速度限制不能小于100KB！"));
  EXPECT_EQ(window_->编辑框_下载速度->text().toStdString(), kUnlimitedSpeedText);

  // `seen = {}` clears the earlier record and passes it in one expression.
  AnswerNextMessageBox(QMessageBox::Ok, seen = {});
  QTest::mouseClick(window_->按钮2, Qt::LeftButton);
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, QString::fromUtf8("设置"));
  EXPECT_EQ(seen.text, QString::fromUtf8("设置已保存！"));
  EXPECT_EQ(engine_.Calls().back(), "XL_SetSpeedLimit " + std::string(kUnlimitedSpeedText));
}

TEST_F(MainWindowTest, MissingEngineIsReportedInAMessageBox) {
  MessageBoxSeen seen;
  AnswerNextMessageBox(QMessageBox::Ok, seen);
  // A free function, reached without any window; the box shows the loader's message unchanged.
  ReportEngineMissing("p2p.so: cannot open shared object file");
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.text, "p2p.so: cannot open shared object file");
}

TEST_F(MainWindowTest, BrowseAppendsTheSeparatorOnlyWhenMissing) {
  Start();
  struct Case {
    QString chosen;
    QString field;
  };
  // The root stays "/", a missing separator is added, an existing one kept; the empty choice
  // leaves the field as the previous case set it, so this order matters.
  const Case cases[] = {
      {"/", "/"}, {"/home/dj/舞曲", "/home/dj/舞曲/"}, {"/mnt/music/", "/mnt/music/"}, {"", "/mnt/music/"}};
  for (const Case& c : cases) {
    window_->SetDirectoryChooser([&c] { return c.chosen; });
    QTest::mouseClick(window_->透明标签_浏览, Qt::LeftButton);
    EXPECT_EQ(window_->编辑框_储存路径->text(), c.field) << c.chosen.toStdString();
  }
}

TEST_F(MainWindowTest, TaskMenuOffersDeleteOnlyWithASelectionAndDoubleClickToggles) {
  Start();
  window_->Tasks().AppendTask("http://media.sitea.example/a.mp3", "a.mp3", "/music/");
  // The test hides the 操作 menu itself after each look, since showing it leaves it open.
  window_->ShowTaskMenu();
  EXPECT_FALSE(window_->删除任务->isVisible());
  EXPECT_TRUE(window_->全部开始->isVisible());
  EXPECT_TRUE(window_->全部暂停->isVisible());
  window_->操作->hide();

  // The appended row has to reach the view before its rectangle can be found and clicked.
  DeliverListUpdates(window_->下载列表框);
  QWidget* rows = window_->下载列表框->viewport();
  const QPoint first_row =
      window_->下载列表框->visualRect(window_->下载列表框->model()->index(0, 1)).center();
  QTest::mouseClick(rows, Qt::LeftButton, {}, first_row);
  window_->ShowTaskMenu();
  EXPECT_TRUE(window_->删除任务->isVisible());
  window_->操作->hide();

  engine_.ClearCalls();
  QTest::mouseDClick(rows, Qt::LeftButton, {}, first_row);
  // Double-clicking the selected running task stops it; 全部开始 then starts it again.
  EXPECT_EQ(engine_.CallsExceptQueries(), Strings{"XL_StopTask 1"});
  window_->全部开始->trigger();
  EXPECT_EQ(engine_.CallsExceptQueries(), (Strings{"XL_StopTask 1", "XL_StartTask 1"}));
}

// The first poll fills the rows and the spy is attached after it, so an identical second poll must
// emit nothing. Changing only task 2's speed and percent must give one dataChanged from row 1
// column 1 to row 1 column 2, with 4096 shown as "4 KB".
TEST_F(MainWindowTest, PollTellsTheListOnlyOfTheRowsWhoseValuesChanged) {
  Start();
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
    window_->Tasks().AppendTask("http://media.sitea.example/x.mp3", name, "/music/");
  }
  FakeEngine::TaskState state;
  state.stat = layout::kStatDownloading;
  state.nSpeed = 2048;
  for (TaskHandle handle : {1, 2, 3}) {
    // Handle 1 gets "a.mp3", 2 "b.mp3", 3 "c.mp3", matching the order the rows were appended.
    state.szFilename = std::string(1, static_cast<char>('a' + handle - 1)) + ".mp3";
    engine_.SetTaskState(handle, state);
  }
  window_->Tasks().PollTasks();
  QApplication::processEvents();
  QSignalSpy changed(window_->下载列表框->model(), &QAbstractItemModel::dataChanged);

  window_->Tasks().PollTasks();
  QApplication::processEvents();
  EXPECT_TRUE(changed.isEmpty());

  state.szFilename = "b.mp3";
  state.nSpeed = 4096;
  state.fPercent = 0.5f;
  engine_.SetTaskState(2, state);
  window_->Tasks().PollTasks();
  QApplication::processEvents();
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>(), window_->下载列表框->model()->index(1, 1));
  EXPECT_EQ(changed[0][1].value<QModelIndex>(), window_->下载列表框->model()->index(1, 2));
  EXPECT_EQ(ShownText(window_->下载列表框, 1, 1), "4 KB");
}

TEST_F(MainWindowTest, SiteGLineAsksTheSameQuestionAsClearingTheLog) {
  {
    TaskStore store;
    PrepareStore(store);
    RecordSet& finished = store.记录集3;
    ASSERT_EQ(finished.AddRecord(), 1);
    finished.WriteField(Field::k文件名, "x.mp3");
    finished.MoveNext();
  }
  Start();
  // The restored row comes just after the window's first paint.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShownRows(window_->完成列表框) == 1; }));
  ASSERT_EQ(ShownRows(window_->完成列表框), 1);
  ASSERT_NE(window_->透明标签10, nullptr);
  EXPECT_TRUE(window_->透明标签10->text().startsWith(QStringLiteral("SITEG.EXAMPLE ")));
  MessageBoxSeen seen;
  AnswerNextMessageBox(QMessageBox::No, seen);
  // Pressing the SITEG line asks the clear-record question; answering No keeps the row, while 清空日志
  // answered Yes empties both the list and the store's 记录集3.
  QTest::mousePress(window_->透明标签10, Qt::LeftButton);
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, QString::fromUtf8("清理"));
  EXPECT_EQ(seen.text, QString::fromUtf8("是否清空下载记录？"));
  EXPECT_EQ(ShownRows(window_->完成列表框), 1);

  AnswerNextMessageBox(QMessageBox::Yes, seen = {});
  window_->清空日志->trigger();
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(ShownRows(window_->完成列表框), 0);
  EXPECT_EQ(window_->Store().记录集3.RecordCount(), 0);
}

// The start leaves the finished rows out, so that a long list does not hold up the window; they come
// back by themselves just after its first paint, and at once when a tab is shown or the finished list
// is read before that.
struct FinishedRowsWay {
  const char* name;
  std::function<void(MainWindow&)> bring;
};
void PrintTo(const FinishedRowsWay& way, std::ostream* os) { *os << way.name; }

// Shares the fixture's Start and store preparation with every parameter.
class FinishedRowsLaterTest : public MainWindowTest, public ::testing::WithParamInterface<FinishedRowsWay> {};

TEST_P(FinishedRowsLaterTest, TheRestoredRowsComeBackOnce) {
  {
    TaskStore store;
    PrepareStore(store);
    RecordSet& finished = store.记录集3;
    for (const char* name : {"x.mp3", "y.mp3"}) {
      ASSERT_EQ(finished.AddRecord(), 1);
      finished.WriteField(Field::k文件名, name);
      finished.MoveNext();
    }
  }
  Start();
  EXPECT_EQ(ShownRows(window_->完成列表框), 0);
  GetParam().bring(*window_);
  ASSERT_EQ(ShownRows(window_->完成列表框), 2);
  EXPECT_EQ(ShownText(window_->完成列表框, 1, 0), "y.mp3");
  // Once the moment for the delayed restore has passed, the count must still be 2, so the deferred
  // load does not add the rows a second time.
  QTest::qWait(100);  // well past the moment after the first paint when they would come
  EXPECT_EQ(ShownRows(window_->完成列表框), 2);
  EXPECT_EQ(window_->FinishedList().RowCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FinishedRowsLaterTest,
    ::testing::Values(
        FinishedRowsWay{"AfterTheFirstPaint",
                        [](MainWindow& window) {
                          // qWaitFor keeps the event loop running until the rows appear or its
                          // default timeout ends.
                          EXPECT_TRUE(QTest::qWaitFor([&] { return ShownRows(window.完成列表框) == 2; }));
                        }},
        FinishedRowsWay{"WhenATabIsShown",
                        [](MainWindow& window) { window.高级选择夹1->setCurrentIndex(2); }},
        FinishedRowsWay{"WhenTheListIsRead", [](MainWindow& window) { window.FinishedList(); }}),
    [](const ::testing::TestParamInfo<FinishedRowsWay>& info) { return std::string(info.param.name); });

// The program's batch window works on the main window's engine and speed box: the limit is held at
// 400 while a batch runs, then follows the box as it reads at the end, typed but not applied.
TEST_F(MainWindowTest, ABatchHoldsTheLimitThenFollowsTheTypedSpeed) {
  // Text without an address lets the batch finish at once with nothing added; the engine sees 400
  // while it runs, then 300 from the box though Apply was never clicked, and the batch window
  // hides itself.
  Start();
  BatchWindow& batch = *window_->Batch();
  QTest::mouseClick(window_->按钮1, Qt::LeftButton);
  window_->编辑框_下载速度->setText("300");
  engine_.ClearCalls();
  batch.编辑框1->setPlainText(QStringLiteral("no address here"));
  QTest::mouseClick(batch.按钮1, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !batch.BatchRunning(); }));
  EXPECT_EQ(engine_.CallsExceptQueries(), (Strings{"XL_SetSpeedLimit 400", "XL_SetSpeedLimit 300"}));
  EXPECT_TRUE(batch.按钮1->isEnabled());
  EXPECT_FALSE(batch.isVisible());
  EXPECT_EQ(ShownRows(window_->下载列表框), 0);
}

}  // namespace
}  // namespace morvalin::test
