/*
 * Tests for TaskTable's start-up restore. The fixture's helpers write settings, pending tasks and
 * finished records into the opened store, and the tests read them back through RestoreSavedState
 * or through its split form, RestoreSavedStateFinishedRowsLater followed by FinishRestore. The
 * checks cover the engine calls in order, the settings controls and the rows of both lists. They
 * also cover how the postponed finished rows interact with a poll that finishes a task and with
 * clearing the finished list.
 */
#include <gtest/gtest.h>

#include "engine_api/record_layout.h"
#include "tasks/task_test_fixture.h"

namespace morvalin::test {
namespace {

using Strings = std::vector<std::string>;

class RestoreTest : public TaskTableTest {
 protected:
  // Every test in this fixture opens the store, so the restore has records to read.
  void SetUp() override { OpenStore(); }

  // Writes the single settings record. AddRecord must return 1 for the test to go on.
  void StoreSettings(const std::string& speed, const std::string& directory, std::int32_t auto_start) {
    RecordSet& settings = table_.Settings();
    ASSERT_EQ(settings.AddRecord(), 1);
    settings.WriteField(Field::k下载速度, Gbk(speed));
    settings.WriteField(Field::k下载路径, Gbk(directory));
    settings.WriteField(Field::k自动下载, auto_start);
    settings.MoveNext();
  }
  // The source is always sitea.example; the first poll copies it into the download row's source
  // column.
  void StorePending(const std::string& url, const std::string& name, const std::string& directory) {
    RecordSet& pending = table_.Pending();
    ASSERT_EQ(pending.AddRecord(), 1);
    pending.WriteField(Field::k文件完整地址, Gbk(url));
    pending.WriteField(Field::k下载文件名, Gbk(name));
    pending.WriteField(Field::k下载路径, Gbk(directory));
    pending.WriteField(Field::k歌曲来源, "sitea.example");
    RenumberPendingRecords(pending);
  }
  // Every finished record has the source sitec.example and the directory /done/, so the tests vary
  // only names and times.
  void StoreFinished(const std::string& name, const std::string& time) {
    RecordSet& finished = table_.Finished();
    ASSERT_EQ(finished.AddRecord(), 1);
    finished.WriteField(Field::k文件名, Gbk(name));
    finished.WriteField(Field::k完成时间, Gbk(time));
    finished.WriteField(Field::k歌曲来源, "sitec.example");
    finished.WriteField(Field::k下载目录, "/done/");
    finished.MoveNext();
  }
};

// With auto-start on, the speed limit is set first and then each task is created and started. The
// created parameters show resume on, auto-rename disabled and original-only off.
TEST_F(RestoreTest, AutoStartOnStartsEveryTaskAndLeavesThemRunning) {
  StoreSettings("500", "/music/", 1);
  StorePending("http://media.sitea.example/1.mp3", "one.mp3", "/music/");
  StorePending("http://media.sitea.example/2.mp3", "two.mp3", "/other/");
  table_.RestoreSavedState();

  EXPECT_EQ(engine_.Calls(), (Strings{"XL_SetSpeedLimit 500", "XL_CreateTask", "XL_StartTask 1",
                                      "XL_CreateTask", "XL_StartTask 2"}));
  EXPECT_TRUE(window_.auto_start);
  EXPECT_EQ(window_.speed_text, "500");
  EXPECT_EQ(window_.directory_text, "/music/");
  // Appending the first restored task starts the poll timer.
  EXPECT_EQ(window_.timer_period, 1000);
  ASSERT_EQ(window_.download_list.RowCount(), 2);
  EXPECT_EQ(DownloadRow(1), (Strings{"two.mp3", "", "", "", "", ""}));
  const auto created = engine_.CreatedTasks();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1].szTaskUrl, "http://media.sitea.example/2.mp3");
  EXPECT_EQ(created[1].szFilename, "two.mp3");
  EXPECT_EQ(created[1].szSavePath, "/other/");
  EXPECT_TRUE(created[1].DisableAutoRename);
  EXPECT_TRUE(created[1].IsResume);
  EXPECT_FALSE(created[1].IsOnlyOriginal);
}

// Auto-start 0 makes each restored task stop right after it starts, in create, start, stop order
// for each task.
TEST_F(RestoreTest, AutoStartOffPausesEveryTaskAtOnce) {
  StoreSettings("9999", "/music/", 0);
  StorePending("http://media.sitea.example/1.mp3", "one.mp3", "/music/");
  StorePending("http://media.sitea.example/2.mp3", "two.mp3", "/music/");
  table_.RestoreSavedState();
  EXPECT_EQ(engine_.Calls(), (Strings{"XL_SetSpeedLimit 9999", "XL_CreateTask", "XL_StartTask 1",
                                      "XL_StopTask 1", "XL_CreateTask", "XL_StartTask 2", "XL_StopTask 2"}));
  table_.PollTasks();
  EXPECT_EQ(window_.download_list.StateImage(0), kIconPaused);
  EXPECT_EQ(window_.download_list.StateImage(1), kIconPaused);
  // The first poll fills the source column from the record.
  EXPECT_EQ(DownloadRow(0)[kColSource], "sitea.example");
}

// A speed text with no number is shown as stored but gives the engine a limit of 0.
TEST_F(RestoreTest, SpeedWithoutANumberIsShownAsStoredAndGivesLimitZero) {
  StoreSettings("abc", Gbk("/没有/这个/目录/"), 1);
  StorePending("", "", "/does/not/exist/");
  table_.RestoreSavedState();
  EXPECT_EQ(window_.speed_text, "abc");
  EXPECT_EQ(engine_.Calls().at(0), "XL_SetSpeedLimit 0");
  // An empty URL and a missing directory still make a task; the engine decides what becomes of it.
  EXPECT_EQ(handles_.size(), 1u);
  EXPECT_EQ(window_.download_list.RowCount(), 1);
  EXPECT_EQ(engine_.NullBlocks(), 0);
}

// With no settings record, RestoreSettings returns before touching the window. The speed text
// keeps its default, and auto-start reads as off, so the task is stopped.
TEST_F(RestoreTest, WithoutASettingsRecordTasksAreStartedAndStopped) {
  StorePending("http://media.sitea.example/1.mp3", "one.mp3", "/music/");
  table_.RestoreSavedState();
  EXPECT_EQ(engine_.Calls(), (Strings{"XL_CreateTask", "XL_StartTask 1", "XL_StopTask 1"}));
  EXPECT_EQ(window_.speed_text, "9999");
}

// Time texts of differing detail come back unchanged.
TEST_F(RestoreTest, FinishedRowsComeBackInRecordOrderWithTheCheckMark) {
  StoreFinished("x.mp3", "2016年5月12日7时34分10秒");
  StoreFinished("y.mp3", "2016年5月12日");
  StoreFinished("z.mp3", "2016年5月13日8时");
  table_.RestoreSavedState();
  ASSERT_EQ(window_.finished_list.RowCount(), 3);
  EXPECT_EQ(FinishedRow(0), (Strings{"x.mp3", "2016年5月12日7时34分10秒", "sitec.example", "/done/"}));
  EXPECT_EQ(FinishedRow(1)[0], "y.mp3");
  EXPECT_EQ(FinishedRow(2), (Strings{"z.mp3", "2016年5月13日8时", "sitec.example", "/done/"}));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(window_.finished_list.StateImage(row), kIconFinished);
  EXPECT_EQ(window_.timer_period, 0);  // no pending task, no polling
  EXPECT_TRUE(engine_.Calls().empty());
}

// Left for later, the finished rows come back once, when asked or before anything that uses the
// finished list: never after a row of this run, and never missing from a question to clear them.
TEST_F(RestoreTest, FinishedRowsLeftForLaterComeBackOnceWhenAsked) {
  StoreSettings("500", "/music/", 0);
  StorePending("http://media.sitea.example/1.mp3", "one.mp3", "/music/");
  StoreFinished("x.mp3", "2016年5月12日");
  StoreFinished("y.mp3", "2016年5月13日");
  // Only the settings and the pending task come back here; the finished list stays empty until
  // FinishRestore.
  table_.RestoreSavedStateFinishedRowsLater();
  EXPECT_EQ(window_.speed_text, "500");
  EXPECT_EQ(window_.download_list.RowCount(), 1);
  EXPECT_EQ(window_.finished_list.RowCount(), 0);
  table_.FinishRestore();
  ASSERT_EQ(window_.finished_list.RowCount(), 2);
  EXPECT_EQ(FinishedRow(1), (Strings{"y.mp3", "2016年5月13日", "sitec.example", "/done/"}));
  EXPECT_EQ(window_.finished_list.StateImage(1), kIconFinished);
  // A second FinishRestore adds nothing, because the first one cleared the flag.
  table_.FinishRestore();
  table_.RestoreSavedStateFinishedRowsLater();  // the tasks come back again; the rows wait again
  // Restoring again sets the flag again but leaves the finished rows already shown alone.
  EXPECT_EQ(window_.finished_list.RowCount(), 2);
}

// The poll that finishes new.mp3 restores the two stored rows first, so the new finished row and
// its record come third. A later FinishRestore adds nothing.
TEST_F(RestoreTest, ATaskFinishingBeforeTheFinishedRowsComeBackGoesAfterThem) {
  StoreFinished("x.mp3", "2016年5月12日");
  StoreFinished("y.mp3", "2016年5月13日");
  table_.RestoreSavedStateFinishedRowsLater();
  CreateTask("http://media.sitea.example/new.mp3", "new.mp3", "/music/", "sitea.example");
  // Position 0 is new.mp3, since no pending record was stored.
  Report(0, layout::kStatFinished, "new.mp3", 0, 1.0f, 100, 100);
  table_.PollTasks();
  ASSERT_EQ(window_.finished_list.RowCount(), 3);
  EXPECT_EQ(FinishedRow(0)[0], "x.mp3");
  EXPECT_EQ(FinishedRow(1)[0], "y.mp3");
  EXPECT_EQ(FinishedRow(2)[0], "new.mp3");
  RecordSet& finished = table_.Finished();
  ASSERT_EQ(finished.RecordCount(), 3);
  finished.GoToRecord(2);
  EXPECT_EQ(finished.ReadText(Field::k文件名), "new.mp3");
  table_.FinishRestore();
  EXPECT_EQ(window_.finished_list.RowCount(), 3);
}

// Clearing restores the postponed row before it asks: answering No leaves that row shown.
// Answering Yes empties both the list and the 完成下载 records, after which FinishRestore has nothing
// to add.
TEST_F(RestoreTest, ClearingBeforeTheFinishedRowsComeBackAsksAndClearsThemAll) {
  StoreFinished("x.mp3", "2016年5月12日");
  table_.RestoreSavedStateFinishedRowsLater();
  window_.answers = {false};
  table_.ClearFinishedList();
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_TRUE(window_.messages[0].question);
  EXPECT_EQ(window_.finished_list.RowCount(), 1);
  window_.answers = {true};
  table_.ClearFinishedList();
  EXPECT_EQ(window_.finished_list.RowCount(), 0);
  EXPECT_EQ(table_.Finished().RecordCount(), 0);
  table_.FinishRestore();
  EXPECT_EQ(window_.finished_list.RowCount(), 0);
}

// Without OpenStore, the restore makes no engine call, adds no row and leaves the speed text at
// its default.
TEST_F(TaskTableTest, RestoreWithTheStoreClosedDoesNothing) {
  table_.RestoreSavedState();
  EXPECT_TRUE(engine_.Calls().empty());
  EXPECT_EQ(window_.download_list.RowCount(), 0);
  EXPECT_EQ(window_.speed_text, "9999");
}

}  // namespace
}  // namespace morvalin::test
