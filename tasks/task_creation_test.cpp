// Task creation against a real store file (a copy of the delivered empty store) and a fake engine that
// records the calls.
#include "tasks/task_creation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/fake_engine.h"
#include "engine/task_records.h"
#include "platform/code_page.h"
#include "store/empty_store.h"
#include "store/store_test_support.h"
#include "store/task_store.h"
#include "tasks/memory_task_window.h"
#include "tasks/task_table.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;

// A converter that ignores every request, so the table can be built without converting anything.
class NoConversion : public FlvConverter {
 public:
  void ConvertFlvDownload(std::string_view) override {}
};

// The four texts and the 编号 of one pending record; the defaulted comparison lets whole vectors of
// records be compared.
struct PendingRecord {
  std::string url, name, directory, source;
  std::int32_t number = 0;
  bool operator==(const PendingRecord&) const = default;
};

// Visits the records in store order with GoToRecord; number starts at 0 and holds whatever ReadInt
// leaves in it.
std::vector<PendingRecord> ReadPendingRecords(RecordSet& records) {
  std::vector<PendingRecord> out;
  const int count = records.RecordCount();
  for (int i = 0; i < count; ++i) {
    records.GoToRecord(i);
    PendingRecord r{records.ReadText(Field::k文件完整地址), records.ReadText(Field::k下载文件名),
                    records.ReadText(Field::k下载路径), records.ReadText(Field::k歌曲来源)};
    records.ReadInt(Field::k编号, r.number);
    out.push_back(r);
  }
  return out;
}

// Each test gets a fresh empty store file in its own scratch directory. The store stays closed
// until a test calls OpenStore, so a test that skips it runs against a closed store.
class TaskCreationTest : public ::testing::Test {
 protected:
  TaskCreationTest() {
    EXPECT_EQ(CreateEmptyStore(store_path_, std::string(kStorePassword)), EmptyStoreResult::kCreated);
    window_.directory_text = Gbk("/music/DJ舞曲/");
  }

  void OpenStore() { store_.OpenStore(store_path_, std::string(kStorePassword)); }

  const test::ScratchDir scratch_{"morvalin-task-creation"};
  const std::string store_path_ = scratch_.File("Data.mdb");
  test::FakeEngine engine_;
  TaskParamBlock param_block_;
  TaskInfoBlock info_block_;
  TaskHandleList handles_;
  TaskStore store_;
  MemoryTaskWindow window_;
  NoConversion converter_;
  // Declared last, so every member it is given is constructed before it and destroyed after it.
  TaskTable table_{engine_, param_block_, info_block_, handles_, store_, window_, converter_};
};

// Two identical items give two tasks, handles 1 and 2, two rows and two records numbered 1 and 2.
// The engine gets the URL, name and directory unchanged, with empty referrer and cookies.
TEST_F(TaskCreationTest, EachItemBecomesARunningTaskWithARowAndASavedNumberedRecord) {
  OpenStore();
  ASSERT_TRUE(table_.Pending().IsOpen());
  const std::string dir = Gbk("/music/DJ舞曲/");
  const std::string title = Gbk("舞曲一号.mp3");
  // The same item twice: nothing removes duplicates.
  CreateResolvedTask(table_, "http://m.example/1.mp3", title, dir, "sited.example");
  CreateResolvedTask(table_, "http://m.example/1.mp3", title, dir, "sited.example");

  EXPECT_EQ(engine_.CallsExceptQueries(),
            (std::vector<std::string>{"XL_CreateTask", "XL_StartTask 1", "XL_CreateTask", "XL_StartTask 2"}));
  const auto created = engine_.CreatedTasks();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1].szTaskUrl, "http://m.example/1.mp3");
  EXPECT_EQ(created[1].szFilename, title);
  EXPECT_EQ(created[1].szSavePath, dir);
  EXPECT_EQ(created[1].szRefUrl, "");
  EXPECT_EQ(created[1].szCookies, "");
  EXPECT_FALSE(created[1].IsOnlyOriginal);
  EXPECT_TRUE(created[1].DisableAutoRename);
  EXPECT_TRUE(created[1].IsResume);
  EXPECT_EQ(handles_, (TaskHandleList{1, 2}));
  ASSERT_EQ(window_.download_list.RowCount(), 2);
  EXPECT_EQ(window_.download_list.CellText(1, kColName), title);
  EXPECT_EQ(window_.timer_period, 1000);

  // What another run of the program finds in the file.
  TaskStore reopened;
  reopened.OpenStore(store_path_, std::string(kStorePassword));
  // Built with number 0, then copied and numbered 1 and 2 for the two records.
  const PendingRecord expected{"http://m.example/1.mp3", title, dir, "sited.example", 0};
  auto first = expected, second = expected;
  first.number = 1;
  second.number = 2;
  EXPECT_EQ(ReadPendingRecords(reopened.记录集1), (std::vector<PendingRecord>{first, second}));
}

TEST_F(TaskCreationTest, WithoutAStoreTheTaskStillRunsAndIsListed) {
  CreateResolvedTask(table_, "http://m.example/2.mp3", "two.mp3", "/nowhere/", "siteh.example");
  EXPECT_EQ(engine_.CallsExceptQueries(), (std::vector<std::string>{"XL_CreateTask", "XL_StartTask 1"}));
  EXPECT_EQ(window_.download_list.RowCount(), 1);
  // OpenStore is never called, and a closed record set counts -1 records; the task runs and is
  // listed all the same.
  EXPECT_EQ(table_.Pending().RecordCount(), -1);
}

// The third task repeats the first, and the second is an .flv in another directory; the texts are
// code page 936.
std::vector<NewTask> ThreeTasks() {
  const std::string dir = Gbk("/music/DJ舞曲/");
  return {{"http://m.example/a.mp3", Gbk("甲.mp3"), dir, "sitea.example"},
          {"http://m.example/b.flv", Gbk("乙.flv"), Gbk("/其他/"), "sitec.example"},
          {"http://m.example/a.mp3", Gbk("甲.mp3"), dir, "sitea.example"}};
}

// The records a group of ThreeTasks leaves after `before` earlier records, numbered on from them.
std::vector<PendingRecord> ThreeTaskRecords(int before) {
  // before is incremented for each record, so ThreeTaskRecords(1) numbers them 2, 3 and 4.
  std::vector<PendingRecord> records;
  for (const NewTask& task : ThreeTasks()) {
    records.push_back({task.media_url, task.file_name, task.directory, task.host_key, ++before});
  }
  return records;
}

// A single task first, then a group: the group's records continue its numbering (1, then 2 to 4),
// and handles and rows follow in the same order.
TEST_F(TaskCreationTest, AGroupBecomesRunningTasksInOrderWithSavedRecordsNumberedOn) {
  OpenStore();
  CreateResolvedTask(table_, "http://m.example/0.mp3", "zero.mp3", "/music/", "sited.example");
  CreateResolvedTasks(table_, ThreeTasks());

  EXPECT_EQ(engine_.CallsExceptQueries(),
            (std::vector<std::string>{"XL_CreateTask", "XL_StartTask 1", "XL_CreateTask", "XL_StartTask 2",
                                      "XL_CreateTask", "XL_StartTask 3", "XL_CreateTask", "XL_StartTask 4"}));
  const auto created = engine_.CreatedTasks();
  ASSERT_EQ(created.size(), 4u);
  EXPECT_EQ(created[2].szTaskUrl, "http://m.example/b.flv");
  EXPECT_EQ(created[2].szSavePath, Gbk("/其他/"));
  EXPECT_EQ(handles_, (TaskHandleList{1, 2, 3, 4}));
  ASSERT_EQ(window_.download_list.RowCount(), 4);
  EXPECT_EQ(window_.download_list.CellText(2, kColName), Gbk("乙.flv"));

  TaskStore reopened;
  reopened.OpenStore(store_path_, std::string(kStorePassword));
  std::vector<PendingRecord> expected = {
      {"http://m.example/0.mp3", "zero.mp3", "/music/", "sited.example", 1}};
  for (const PendingRecord& record : ThreeTaskRecords(1)) expected.push_back(record);
  EXPECT_EQ(ReadPendingRecords(reopened.记录集1), expected);
}

TEST_F(TaskCreationTest, AGroupWithoutAStoreStillRunsAndIsListed) {
  CreateResolvedTasks(table_, ThreeTasks());
  EXPECT_EQ(handles_, (TaskHandleList{1, 2, 3}));
  EXPECT_EQ(window_.download_list.RowCount(), 3);
  // Without a store, a group is created and listed just as a single task is, and nothing is
  // recorded.
  EXPECT_EQ(table_.Pending().RecordCount(), -1);
}

// Killed the moment the group has been created: another run finds every task of it.
TEST_F(TaskCreationTest, AGroupCreatedIsKeptWhenTheProgramIsKilledRightAfter) {
  // The child opens the store, creates the group and reports "created"; the predicate stops the
  // run once that text arrives. The expected reports are "created" followed by "killed".
  const std::string reports = test::RunInChildUntilKilled(
      [&](const auto& report) {
        OpenStore();
        CreateResolvedTasks(table_, ThreeTasks());
        report("created");
        // Keeps the child waiting, so it ends only by being killed and never by returning and
        // closing the store.
        for (;;) ::pause();
      },
      [](const std::string& text) { return text.find("created") != std::string::npos; });
  ASSERT_EQ(reports, "createdkilled");

  TaskStore reopened;
  reopened.OpenStore(store_path_, std::string(kStorePassword));
  // The file left by the killed child holds all three records, numbered 1 to 3.
  EXPECT_EQ(ReadPendingRecords(reopened.记录集1), ThreeTaskRecords(0));
}

}  // namespace
}  // namespace morvalin
