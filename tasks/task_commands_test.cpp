/*
 * Tests the table's user commands (start all, pause all, toggle, delete and clear finished)
 * against a fake engine and an in-memory window, starting from two downloading tasks made in
 * SetUp. Each test sets engine states with Report, runs a command, then checks the state icons and
 * the engine calls other than queries. It also checks what the next PollTasks does to the rows and
 * records. A command changes icons at once, but rows and records change only when the poll runs.
 */
#include <gtest/gtest.h>

#include "engine_api/record_layout.h"
#include "tasks/task_test_fixture.h"

namespace morvalin::test {
namespace {

using layout::kStatDownloading;
using layout::kStatFinished;
using layout::kStatPaused;
using Strings = std::vector<std::string>;

class CommandTest : public TaskTableTest {
 protected:
  void SetUp() override {
    OpenStore();
    CreateTask("http://media.sitea.example/a.mp3", "a.mp3", "/stored/", "sitea.example");
    CreateTask("http://media.sitea.example/b.mp3", "b.mp3", "/stored/", "sitea.example");
    // Clears the creation calls (XL_CreateTask, XL_StartTask) so that each test's expectations
    // hold only what its command sent.
    engine_.ClearCalls();
  }
  // Queries are left out so that a command's expected calls list only starts, stops and deletes.
  Strings EngineCalls() { return engine_.CallsExceptQueries(); }
};

// Position 0 (handle 1) is paused and position 1 is downloading, so only handle 1 is started, yet
// both rows show the arrow without waiting for a poll.
TEST_F(CommandTest, StartAllShowsArrowsAtOnceAndStartsOnlyPausedTasks) {
  Report(0, kStatPaused, "a.mp3");
  Report(1, kStatDownloading, "b.mp3");
  table_.StartAllTasks();
  EXPECT_EQ(window_.download_list.StateImage(0), kIconDownloading);
  EXPECT_EQ(window_.download_list.StateImage(1), kIconDownloading);
  EXPECT_EQ(EngineCalls(), Strings{"XL_StartTask 1"});
}

// Both rows show the pause bar at once, but only the downloading handle 1 is stopped; the poll
// then moves the finished task to the finished list.
TEST_F(CommandTest, PauseAllShowsPauseBarsEvenOnAFinishedTaskUntilThePoll) {
  Report(0, kStatDownloading, "a.mp3");
  Report(1, kStatFinished, "b.mp3");
  table_.PauseAllTasks();
  EXPECT_EQ(window_.download_list.StateImage(0), kIconPaused);
  EXPECT_EQ(window_.download_list.StateImage(1), kIconPaused);
  EXPECT_EQ(EngineCalls(), Strings{"XL_StopTask 1"});
  table_.PollTasks();
  EXPECT_EQ(window_.download_list.RowCount(), 1);
  EXPECT_EQ(window_.finished_list.RowCount(), 1);
}

TEST_F(CommandTest, DoubleClickTogglesTheSelectedTask) {
  // Uses Calls(), not EngineCalls(), so this also proves that no query is sent without a
  // selection.
  table_.ToggleSelectedTask();  // nothing selected
  EXPECT_TRUE(engine_.Calls().empty());

  window_.download_list.Select(1);
  table_.ToggleSelectedTask();  // downloading since creation
  EXPECT_EQ(window_.download_list.StateImage(1), kIconPaused);
  EXPECT_EQ(EngineCalls(), Strings{"XL_StopTask 2"});
  table_.PollTasks();
  // The calls are not cleared in between, so the second toggle's start appears after the first
  // toggle's stop.
  table_.ToggleSelectedTask();
  EXPECT_EQ(window_.download_list.StateImage(1), kIconDownloading);
  EXPECT_EQ(EngineCalls(), (Strings{"XL_StopTask 2", "XL_StartTask 2"}));
  EXPECT_EQ(window_.download_list.StateImage(0), kIconDownloading);  // set by the poll, untouched since
}

// A finished task is not toggled, and once its query fails neither toggle nor delete sends
// anything; no poll runs, so row 0 keeps no icon.
TEST_F(CommandTest, ToggleSkipsAFinishedTaskAndAFailedQuery) {
  window_.download_list.Select(0);
  Report(0, kStatFinished, "a.mp3");
  table_.ToggleSelectedTask();
  engine_.SetQueryFails(handles_[0], true);
  table_.ToggleSelectedTask();
  table_.DeleteSelectedTask();
  EXPECT_TRUE(EngineCalls().empty());
  EXPECT_EQ(window_.download_list.StateImage(0), kNoIcon);
}

// One delete scenario: name labels the test, stat is reported for position 0 and calls lists the
// engine calls the delete must make.
struct DeleteCase {
  const char* name;
  std::int32_t stat;
  Strings calls;
};

// Makes gtest print a case by its name when a test fails.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteTest : public CommandTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, StopsOnlyWhatRunsAndKeepsTheRowUntilThePoll) {
  Report(0, GetParam().stat, "a.mp3");
  Report(1, kStatDownloading, "b.mp3");
  window_.download_list.Select(0);
  window_.directory_text = Gbk("/typed/目录/");  // the field as it reads now, not the stored directory
  table_.DeleteSelectedTask();
  EXPECT_EQ(EngineCalls(), GetParam().calls);
  const auto requests = engine_.TempFileRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].szFilename, "a.mp3");
  EXPECT_EQ(requests[0].szSavePath, Gbk("/typed/目录/"));
  // The delete changes no row, handle or pending record by itself; they stay until the engine's
  // report reaches a poll.
  EXPECT_EQ(window_.download_list.RowCount(), 2);
  EXPECT_EQ(handles_.size(), 2u);
  EXPECT_EQ(table_.Pending().RecordCount(), 2);
  // The engine now reports the task failed: the next poll drops it from all three places.
  table_.PollTasks();
  EXPECT_EQ(window_.download_list.RowCount(), 1);
  // Only b.mp3 is left pending, now at the first place and paired with 1.
  EXPECT_EQ(PendingNames(), (std::vector<std::pair<std::string, int>>{{"b.mp3", 1}}));
  EXPECT_EQ(window_.finished_list.RowCount(), 0);
}

// The paused case expects no XL_StopTask, while the downloading one stops handle 1 before
// deleting; each test is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Status, DeleteTest,
    ::testing::Values(
        DeleteCase{"Paused", kStatPaused, {"XL_DeleteTask 1", "XL_DelTempFile"}},
        DeleteCase{"Downloading", kStatDownloading, {"XL_StopTask 1", "XL_DeleteTask 1", "XL_DelTempFile"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandTest, ClearFinishedListAsksFirst) {
  table_.ClearFinishedList();  // no rows: no question
  EXPECT_TRUE(window_.messages.empty());

  // Both tasks report finished; the two polls leave the finished list with both rows.
  for (int i = 0; i < 2; ++i) Report(i, kStatFinished, i == 0 ? "a.mp3" : "b.mp3");
  table_.PollTasks();
  table_.PollTasks();
  // The new task takes position 0 because the earlier two have left the download list.
  CreateTask("http://media.sitea.example/c.mp3", "c.mp3", "/stored/", "sitea.example");
  Report(0, kStatFinished, "c.mp3");
  table_.PollTasks();
  ASSERT_EQ(window_.finished_list.RowCount(), 3);

  // A "no" answer leaves both the rows and the stored finished records as they were, though the
  // question was shown.
  window_.answers = {false};
  table_.ClearFinishedList();
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(GbkToUtf8(window_.messages[0].text), "是否清空下载记录？");
  EXPECT_EQ(GbkToUtf8(window_.messages[0].caption), "清理");
  EXPECT_TRUE(window_.messages[0].question);
  EXPECT_EQ(window_.finished_list.RowCount(), 3);
  EXPECT_EQ(table_.Finished().RecordCount(), 3);

  // A "yes" answer empties the list and the finished records together.
  window_.answers = {true};
  table_.ClearFinishedList();
  EXPECT_EQ(window_.finished_list.RowCount(), 0);
  EXPECT_EQ(table_.Finished().RecordCount(), 0);
}

}  // namespace
}  // namespace morvalin::test
