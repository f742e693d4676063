/*
 * Tests for TaskTable::PollTasks, the timer's pass over the task table, run against the fixture's
 * fake engine, in-memory window, store and recording converter. Each test uses Report to set what
 * the engine gives for each handle position, runs one or more polls, and then checks the download
 * rows, the finished rows and records, the handle list, the renumbered pending records and the
 * status-bar total together. These must stay in step by position. Several tests set
 * window_.pending_events, which runs once per row the poll visits, to append a task or to start a
 * nested poll in the middle of a pass.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_api/record_layout.h"
#include "tasks/number_format.h"
#include "tasks/task_test_fixture.h"

namespace morvalin::test {
namespace {

using layout::kStatDownloading;
using layout::kStatFailed;
using layout::kStatFinished;
using layout::kStatPaused;
using Strings = std::vector<std::string>;

// Opens the store before creating the tasks, so each of the three tasks has a pending record.
// a.mp3 and b.mp4 share the /music/ directory.
class PollTest : public TaskTableTest {
 protected:
  void SetUp() override {
    OpenStore();
    CreateTask("http://media.sitea.example/a.mp3", "a.mp3", "/music/", "sitea.example");
    CreateTask("http://media.siteb.example/b.mp4", "b.mp4", "/music/", "siteb.example");
    CreateTask("http://media.sitec.example/c.mp3", "c.mp3", "/other/", "sitec.example");
  }
};

// The first poll only fills rows. In the second, b.mp4 finishes between two tasks that stay, and
// c.mp3, which moves up into its row, must still be refreshed in that same pass.
TEST_F(PollTest, SecondOfThreeFinishesAndTheRowAfterItIsRefreshedInTheSameTick) {
  Report(0, kStatDownloading, "a.mp3", 2048, 0.5f, 1048576, 5242880);
  Report(1, kStatDownloading, "b.mp4", 1024, 0.25f, 0, 0);
  Report(2, kStatPaused, "c.mp3", 512, 0.1f, 3407872, 10485760);
  table_.PollTasks();
  // Formatting worked through: 512 bytes/s shows as "512 B", 0.1f as "10.00%", and 3407872 bytes
  // (3.25 x 1048576) as "3.25MB".
  EXPECT_EQ(DownloadRow(2), (Strings{"c.mp3", "512 B", "10.00%", "3.25MB", "10.00MB", "sitec.example"}));
  EXPECT_EQ(window_.download_list.StateImage(2), kIconPaused);

  Report(0, kStatDownloading, "a.mp3", 4096, 0.4567f, 2097152, 5242880);
  Report(1, kStatFinished, "b.mp4", 3072, 1.0f, 5242880, 5242880);
  // 99999 bytes/s is about 97.7 KB and is expected as "97 KB", so the speed column drops the
  // fraction.
  Report(2, kStatDownloading, "c.mp3", 99999, 0.9f, 9437184, 10485760);
  // The handles are copied before the poll because handles_ shrinks in place when b.mp4 leaves.
  const TaskHandle first = handles_[0];
  const TaskHandle third = handles_[2];
  // Resetting the counter makes the check below count only this pass's yields.
  window_.yields = 0;
  table_.PollTasks();

  EXPECT_EQ(handles_, (TaskHandleList{first, third}));
  ASSERT_EQ(window_.download_list.RowCount(), 2);
  EXPECT_EQ(DownloadRow(0), (Strings{"a.mp3", "4 KB", "45.67%", "2.00MB", "5.00MB", "sitea.example"}));
  EXPECT_EQ(window_.download_list.StateImage(0), kIconDownloading);
  // The third task moved up into the finished one's row and was visited there.
  EXPECT_EQ(DownloadRow(1), (Strings{"c.mp3", "97 KB", "90.00%", "9.00MB", "10.00MB", "sitec.example"}));
  EXPECT_EQ(window_.download_list.StateImage(1), kIconDownloading);
  // The total still counts the speed of the task that finished: 4096 + 3072 + 99999 bytes per
  // second.
  EXPECT_EQ(GbkToUtf8(window_.status_text), "总下载速度： " + GbkToUtf8(FormatByteSize(4096 + 3072 + 99999)));
  EXPECT_EQ(window_.yields, 3);  // after every row, the finished one included

  ASSERT_EQ(window_.finished_list.RowCount(), 1);
  // This completion text comes from the table's clock, and every finished row in these tests
  // expects the same text.
  EXPECT_EQ(FinishedRow(0), (Strings{"b.mp4", "2016年5月12日7时34分10秒", "siteb.example", "/music/"}));
  EXPECT_EQ(window_.finished_list.StateImage(0), kIconFinished);
  // The pending records that remain are renumbered from 1 in row order, so c.mp3 goes from 3 to 2.
  EXPECT_EQ(PendingNames(), (std::vector<std::pair<std::string, int>>{{"a.mp3", 1}, {"c.mp3", 2}}));
  RecordSet& finished = table_.Finished();
  ASSERT_EQ(finished.RecordCount(), 1);
  finished.GoToRecord(0);
  EXPECT_EQ(GbkToUtf8(finished.ReadText(Field::k文件名)), "b.mp4");
  EXPECT_EQ(GbkToUtf8(finished.ReadText(Field::k完成时间)), "2016年5月12日7时34分10秒");
  EXPECT_EQ(GbkToUtf8(finished.ReadText(Field::k歌曲来源)), "siteb.example");
  EXPECT_EQ(GbkToUtf8(finished.ReadText(Field::k下载目录)), "/music/");
  // b.mp4 is not a Flash video, so the converter is never handed a path.
  EXPECT_TRUE(converter_.paths.empty());
}

// Several tasks leaving in one tick: each is handled when the walk reaches it, in row order, and
// every row that stays is refreshed in that same tick.
struct LeavingCase {
  // The case's label; PrintTo and the instantiation both use it to name the case.
  const char* name;
  std::int32_t stats[3];  // reported for a.mp3, b.mp4, c.mp3
  Strings finished;       // finished rows (and records), in order
  Strings staying;        // download rows left, in order
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.name; }

class LeavingTogetherTest : public PollTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingTogetherTest, AllLeaveInOneTickInOrderAndTheRestAreRefreshed) {
  const LeavingCase& c = GetParam();
  const char* names[] = {"a.mp3", "b.mp4", "c.mp3"};
  // The speeds 1024, 2048 and 3072 add up to 6144 bytes, the "6 KB" expected below. Every row
  // reports 0.5f, which shows as "50.00%".
  for (int i = 0; i < 3; ++i) Report(i, c.stats[i], names[i], 1024 * (i + 1), 0.5f);
  window_.yields = 0;
  // Clearing the recorded calls leaves only this poll's engine queries to count.
  engine_.ClearCalls();
  table_.PollTasks();

  EXPECT_EQ(engine_.Calls().size(), 3u);  // one query per task
  EXPECT_EQ(window_.yields, 3);
  // Tasks that leave still add their speed to the tick's total.
  EXPECT_EQ(GbkToUtf8(window_.status_text), "总下载速度： 6 KB");
  Strings finished_rows, finished_records, staying;
  for (int row = 0; row < window_.finished_list.RowCount(); ++row)
    finished_rows.push_back(FinishedRow(row)[0]);
  RecordSet& finished = table_.Finished();
  for (int i = 0; i < finished.RecordCount(); ++i) {
    finished.GoToRecord(i);
    finished_records.push_back(GbkToUtf8(finished.ReadText(Field::k文件名)));
  }
  for (int row = 0; row < window_.download_list.RowCount(); ++row) {
    staying.push_back(DownloadRow(row)[0]);
    EXPECT_EQ(DownloadRow(row)[2], "50.00%") << "row " << row << " was not refreshed";
  }
  EXPECT_EQ(finished_rows, c.finished);
  // The finished records must come out in the same order as the finished rows.
  EXPECT_EQ(finished_records, c.finished);
  EXPECT_EQ(staying, c.staying);
  ASSERT_EQ(handles_.size(), c.staying.size());
  const auto pending = PendingNames();
  for (std::size_t i = 0; i < c.staying.size(); ++i) {
    // Each pending record that stays carries its new 1-based position.
    EXPECT_EQ(pending[i], (std::pair<std::string, int>{c.staying[i], static_cast<int>(i) + 1}));
  }
}

// FailedBetweenTwoFinished shows that a failed task leaves together with the finished ones but
// gets no finished row or record. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Poll, LeavingTogetherTest,
    ::testing::Values(
        LeavingCase{
            "AllThreeFinish", {kStatFinished, kStatFinished, kStatFinished}, {"a.mp3", "b.mp4", "c.mp3"}, {}},
        LeavingCase{"FirstTwoFinish",
                    {kStatFinished, kStatFinished, kStatDownloading},
                    {"a.mp3", "b.mp4"},
                    {"c.mp3"}},
        LeavingCase{
            "FirstAndLastFinish", {kStatFinished, kStatPaused, kStatFinished}, {"a.mp3", "c.mp3"}, {"b.mp4"}},
        LeavingCase{
            "FailedBetweenTwoFinished", {kStatFinished, kStatFailed, kStatFinished}, {"a.mp3", "c.mp3"}, {}},
        LeavingCase{"FailedFirst", {kStatFailed, kStatFinished, kStatDownloading}, {"b.mp4"}, {"c.mp3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// All three tasks finish while the hook appends d.mp3 once. The leaving tasks are removed at the
// end of the pass by the positions they had, so d.mp3, appended after them, ends up alone at row
// 0.
TEST_F(PollTest, TaskAppendedWhileRowsLeaveWaitsForTheNextTick) {
  for (int i = 0; i < 3; ++i) Report(i, kStatFinished, DownloadRow(i)[0]);
  bool appended = false;
  window_.pending_events = [&] {
    if (appended) return;
    appended = true;
    CreateTask("http://media.sited.example/d.mp3", "d.mp3", "/music/", "sited.example");
  };
  table_.PollTasks();
  EXPECT_EQ(window_.finished_list.RowCount(), 3);
  // The new task is the only one left and was not visited: nothing is written into its row yet.
  ASSERT_EQ(window_.download_list.RowCount(), 1);
  EXPECT_EQ(DownloadRow(0), (Strings{"d.mp3", "", "", "", "", ""}));
}

// A failed task loses its handle, its row and its pending record. It gets no finished row, no
// finished record and no message box.
TEST_F(PollTest, FailedTaskIsDroppedFromAllThreePlacesWithoutAFinishedRow) {
  Report(0, kStatDownloading, "a.mp3");
  Report(1, kStatFailed, "b.mp4");
  Report(2, kStatDownloading, "c.mp3");
  const TaskHandleList before = handles_;
  table_.PollTasks();
  EXPECT_EQ(handles_, (TaskHandleList{before[0], before[2]}));
  EXPECT_EQ(window_.download_list.CellText(1, kColName), "c.mp3");
  EXPECT_EQ(PendingNames(), (std::vector<std::pair<std::string, int>>{{"a.mp3", 1}, {"c.mp3", 2}}));
  EXPECT_EQ(window_.finished_list.RowCount(), 0);
  EXPECT_EQ(table_.Finished().RecordCount(), 0);
  EXPECT_TRUE(window_.messages.empty());
}

// Each case appends one more task, which finishes in the same poll while the others keep
// downloading, so three rows stay after every pass. "a.flv.part" is converted as well, so the test
// pins a lowercase ".flv" that need not end the name.
TEST_F(PollTest, OnlyTheLowerCaseFlvExtensionIsConverted) {
  struct Case {
    const char* name;
    bool converted;
  };
  const Case cases[] = {{"mix.flv", true}, {"mix.FLV", false}, {"a.flv.part", true}, {"mix.mp3", false}};
  for (const Case& c : cases) {
    converter_.paths.clear();
    CreateTask("http://media.sitee.example/x", c.name, "/舞 曲/", "sitee.example");
    // The new task is always the last handle, because the tasks that finished in earlier cases
    // have already left.
    const int last = static_cast<int>(handles_.size()) - 1;
    Report(last, kStatFinished, c.name);
    for (int i = 0; i < last; ++i) Report(i, kStatDownloading, DownloadRow(i)[0]);
    table_.PollTasks();
    if (c.converted) {
      // The converter gets the stored directory and the name joined, in code page 936, with the
      // space in the directory kept.
      EXPECT_EQ(converter_.paths, Strings{Gbk("/舞 曲/") + c.name}) << c.name;
    } else {
      EXPECT_TRUE(converter_.paths.empty()) << c.name;
    }
    EXPECT_EQ(window_.download_list.RowCount(), 3) << c.name;
  }
}

TEST_F(PollTest, EngineFileNameReplacesTheStoredOne) {
  Report(0, kStatDownloading, "a (renamed).mp3");
  table_.PollTasks();
  EXPECT_EQ(DownloadRow(0)[0], "a (renamed).mp3");
  // The pending record takes the engine's name too and keeps its position 1.
  EXPECT_EQ(PendingNames().at(0), (std::pair<std::string, int>{"a (renamed).mp3", 1}));
}

TEST_F(PollTest, AnEngineThatGivesNoFileNameLeavesTheStoredOne) {
  Report(0, kStatDownloading, "");
  table_.PollTasks();
  // The second poll checks that a later tick does not overwrite the stored name either.
  table_.PollTasks();
  // A restart would otherwise make the task again without a name.
  EXPECT_EQ(PendingNames().at(0), (std::pair<std::string, int>{"a.mp3", 1}));
}

// b.mp4's query fails, so its row keeps only its name and gets no icon. Its 1048576 bytes/s are
// left out of the total: 2048 + 2048 = 4096 gives "4 KB".
TEST_F(PollTest, FailedQueryLeavesTheRowAndItsSpeedOut) {
  Report(0, kStatDownloading, "a.mp3", 2048);
  Report(1, kStatDownloading, "b.mp4", 1048576);
  Report(2, kStatDownloading, "c.mp3", 2048);
  engine_.SetQueryFails(handles_[1], true);
  table_.PollTasks();
  EXPECT_EQ(DownloadRow(1), (Strings{"b.mp4", "", "", "", "", ""}));
  EXPECT_EQ(window_.download_list.StateImage(1), kNoIcon);
  EXPECT_EQ(GbkToUtf8(window_.status_text), "总下载速度： 4 KB");
}

// The hook calls PollTasks at each of the three yields. Those nested calls must return without
// making a pass of their own.
TEST_F(PollTest, TickArrivingWhileThePollYieldsDoesNotNest) {
  for (int i = 0; i < 3; ++i) Report(i, kStatDownloading, DownloadRow(i)[0]);
  int nested_calls = 0;
  window_.pending_events = [&] {
    ++nested_calls;
    table_.PollTasks();
  };
  engine_.ClearCalls();
  table_.PollTasks();
  EXPECT_EQ(nested_calls, 3);
  EXPECT_EQ(engine_.Calls().size(), 3u);  // one query per task, not one pass per yield
}

// d.mp3 is appended at the first yield, and the pass queries only the three tasks it started with.
TEST_F(PollTest, TaskAppendedWhileThePollYieldsWaitsForTheNextTick) {
  for (int i = 0; i < 3; ++i) Report(i, kStatDownloading, DownloadRow(i)[0]);
  bool appended = false;
  window_.pending_events = [&] {
    if (appended) return;
    appended = true;
    CreateTask("http://media.sited.example/d.mp3", "d.mp3", "/music/", "sited.example");
  };
  engine_.ClearCalls();
  table_.PollTasks();
  const Strings calls = engine_.Calls();
  // Only query calls are counted, because appending d.mp3 also records engine calls of its own.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.rfind("XL_QueryTaskInfoEx", 0) == 0; }),
            3);
  EXPECT_EQ(window_.download_list.RowCount(), 4);
}

// Built by hand rather than through the fixture, so there are no handles at all. The status bar
// shows a placeholder total and the engine is never called.
TEST(PollWithoutTasks, WritesAZeroTotal) {
  FakeEngine engine;
  TaskParamBlock param;
  TaskInfoBlock info;
  TaskHandleList handles;
  TaskStore store;
  MemoryTaskWindow window;
  RecordingConverter converter;
  TaskTable table(engine, param, info, handles, store, window, converter);
  table.PollTasks();
  EXPECT_EQ(GbkToUtf8(window.status_text), "总下载速度： ————");
  EXPECT_TRUE(engine.Calls().empty());
}

// The fixture without OpenStore, so each task exists only as a handle and a row.
class PollWithoutStoreTest : public TaskTableTest {};

TEST_F(PollWithoutStoreTest, RowsAndHandlesStayInStepAndNothingPersists) {
  CreateTask("http://media.sitea.example/a.flv", "a.flv", "/music/", "sitea.example");
  CreateTask("http://media.sitea.example/b.mp3", "b.mp3", "/music/", "sitea.example");
  // Appending the first task starts the timer at 1000 ms.
  EXPECT_EQ(window_.timer_period, 1000);
  Report(0, kStatDownloading, "a.flv", 1536, 0.5f, 1048576, 2097152);
  Report(1, kStatDownloading, "b.mp3");
  table_.PollTasks();
  // The source column stays empty because there is no record to read it from.
  EXPECT_EQ(DownloadRow(0), (Strings{"a.flv", "1 KB", "50.00%", "1.00MB", "2.00MB", ""}));

  Report(0, kStatFinished, "a.flv");
  table_.PollTasks();
  EXPECT_EQ(handles_.size(), 1u);
  EXPECT_EQ(DownloadRow(0)[0], "b.mp3");
  // The finished row's source and directory are empty for the same reason.
  EXPECT_EQ(FinishedRow(0), (Strings{"a.flv", "2016年5月12日7时34分10秒", "", ""}));
  // No stored path: the converter is handed an empty one and leaves everything alone.
  EXPECT_EQ(converter_.paths, Strings{""});
  EXPECT_EQ(engine_.NullBlocks(), 0);
}

}  // namespace
}  // namespace morvalin::test
