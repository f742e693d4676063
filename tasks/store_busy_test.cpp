// The task logic against a store that another program holds: nothing is half saved, the download list,
// the handles and the records stay in step, and what could not be saved is said once and tried again.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_api/record_layout.h"
#include "store/store_test_support.h"
#include "tasks/run_log.h"
#include "tasks/task_creation.h"
#include "tasks/task_test_fixture.h"

namespace morvalin::test {
namespace {

using layout::kStatDownloading;
using layout::kStatFailed;
using layout::kStatFinished;
using Strings = std::vector<std::string>;

// How the other program holds the store: a write lock makes our transaction fail to open, a read lock
// lets it open and makes its commit fail.
struct Hold {
  const char* name;
  const char* begin;
};
const Hold kHolds[] = {{"writer", "BEGIN EXCLUSIVE"}, {"reader", "BEGIN"}};

class StoreBusyTest : public TaskTableTest {
 protected:
  void SetUp() override {
    OpenStore();
    table_.SetRunLog(&log_);
    other_ = std::make_unique<SecondConnection>(scratch_.File("Data.mdb"));
    ASSERT_TRUE(other_->ok());
  }
  // The other program takes the store; a reader reads while it holds it, so that it keeps a lock.
  void TakeStore(const Hold& hold) {
    ASSERT_TRUE(other_->Execute(hold.begin));
    other_->Read("下载记录", {"下载文件名"});
  }
  void ReleaseStore() { ASSERT_TRUE(other_->Execute("COMMIT")); }

  // The run log's entries of `kind`, as UTF-8 texts.
  Strings Entries(LogKind kind) const {
    Strings texts;
    for (const LogEntry& entry : log_.Entries()) {
      if (entry.kind == kind) texts.push_back(entry.text);
    }
    return texts;
  }
  // The download rows' names, the handles' count and the stored records' names agree.
  void ExpectInStep(const Strings& names) {
    Strings rows;
    for (int row = 0; row < window_.download_list.RowCount(); ++row) rows.push_back(DownloadRow(row)[0]);
    EXPECT_EQ(rows, names);
    EXPECT_EQ(handles_.size(), names.size());
    Strings stored;
    int number = 0;
    for (const auto& [name, n] : PendingNames()) {
      stored.push_back(name);
      EXPECT_EQ(n, ++number) << name;
    }
    EXPECT_EQ(stored, names);
  }

  RunLog log_;
  std::unique_ptr<SecondConnection> other_;
};

TEST_F(StoreBusyTest, ATaskWhoseRecordCannotBeSavedIsNotMadeAndSaysSo) {
  for (const Hold& hold : kHolds) {
    SCOPED_TRACE(hold.name);
    log_.ClearView();
    CreateTask("http://media.sitea.example/a.mp3", "a.mp3", "/music/", "sitea.example");
    TakeStore(hold);
    const std::size_t calls = engine_.CallsExceptQueries().size();
    CreateResolvedTasks(table_, {{"http://media.siteb.example/b.mp3", "b.mp3", "/music/", "siteb.example"},
                                 {"http://media.sitec.example/c.mp3", "c.mp3", "/music/", "sitec.example"}});
    // No engine task, no row, no record.
    EXPECT_EQ(engine_.CallsExceptQueries().size(), calls);
    ReleaseStore();
    ExpectInStep({"a.mp3"});
    const Strings not_saved = Entries(LogKind::kTaskNotSaved);
    ASSERT_EQ(not_saved.size(), 2u);
    EXPECT_EQ(not_saved[0],
              "b.mp3：未能保存，任务未创建（数据库正被其他程序使用） http://media.siteb.example/b.mp3");
    EXPECT_NE(not_saved[1].find("c.mp3"), std::string::npos);
    EXPECT_EQ(Entries(LogKind::kStoreNotWritten).size(), 1u);

    // Once the other program lets go, the next track is made and kept after the first.
    CreateTask("http://media.sited.example/d.mp3", "d.mp3", "/music/", "sited.example");
    ExpectInStep({"a.mp3", "d.mp3"});
    // Clean up for the next hold: the tasks leave as failed ones do.
    Report(0, kStatFailed, "a.mp3");
    Report(1, kStatFailed, "d.mp3");
    table_.PollTasks();
    ExpectInStep({});
  }
}

TEST_F(StoreBusyTest, AFinishThatCannotBeSavedWaitsAtFullProgressAndHappensOnceLater) {
  for (const Hold& hold : kHolds) {
    SCOPED_TRACE(hold.name);
    log_.ClearView();
    CreateTask("http://media.sitea.example/a.flv", "a.flv", "/music/", "sitea.example");
    CreateTask("http://media.siteb.example/b.mp3", "b.mp3", "/other/", "siteb.example");
    const int finished_before = window_.finished_list.RowCount();
    converter_.paths.clear();
    Report(0, kStatDownloading, "a.flv", 1024, 0.5f, 1024, 2048);
    Report(1, kStatDownloading, "b.mp3", 1024, 0.5f, 1024, 2048);
    table_.PollTasks();
    Report(0, kStatFinished, "a.flv", 0, 1.0f, 2048, 2048);
    TakeStore(hold);
    for (int tick = 0; tick < 3; ++tick) table_.PollTasks();
    // Nothing moved: the row waits at 100%, nothing was converted, and the log said it once.
    EXPECT_EQ(DownloadRow(0), (Strings{"a.flv", "————", "100.00%", "0.00MB", "0.00MB", "sitea.example"}));
    EXPECT_EQ(window_.finished_list.RowCount(), finished_before);
    EXPECT_TRUE(converter_.paths.empty());
    EXPECT_EQ(Entries(LogKind::kStoreNotWritten).size(), 1u);
    ReleaseStore();
    ExpectInStep({"a.flv", "b.mp3"});

    table_.PollTasks();
    table_.PollTasks();
    ExpectInStep({"b.mp3"});
    ASSERT_EQ(window_.finished_list.RowCount(), finished_before + 1);
    EXPECT_EQ(FinishedRow(finished_before),
              (Strings{"a.flv", "2016年5月12日7时34分10秒", "sitea.example", "/music/"}));
    EXPECT_EQ(converter_.paths, (std::vector<std::string>{"/music/a.flv"}));
    EXPECT_EQ(Entries(LogKind::kFinished).size(), 1u);
    // The finished record is kept once, with the row's texts.
    const Rows finished = other_->Read("完成下载", {"文件名", "歌曲来源", "下载目录"});
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.back(), (std::vector<std::string>{"a.flv", "sitea.example", "/music/"}));
    EXPECT_EQ(static_cast<int>(finished.size()), finished_before + 1);
    Report(0, kStatFailed, "b.mp3");
    table_.PollTasks();
  }
}

TEST_F(StoreBusyTest, AFailedDownloadLeavesOnlyWithItsRecord) {
  CreateTask("http://media.sitea.example/a.mp3", "a.mp3", "/music/", "sitea.example");
  CreateTask("http://media.siteb.example/b.mp3", "b.mp3", "/music/", "siteb.example");
  Report(0, kStatFailed, "a.mp3");
  TakeStore(kHolds[0]);
  table_.PollTasks();
  EXPECT_TRUE(Entries(LogKind::kDownloadFailed).empty());
  ReleaseStore();
  ExpectInStep({"a.mp3", "b.mp3"});
  table_.PollTasks();
  ExpectInStep({"b.mp3"});
  EXPECT_EQ(Entries(LogKind::kDownloadFailed).size(), 1u);
}

TEST_F(StoreBusyTest, SettingsAndClearingThatCannotBeSavedAreReportedAndKeepWhatWasThere) {
  window_.speed_text = "500";
  table_.ApplySettings();
  CreateTask("http://media.sitea.example/a.mp3", "a.mp3", "/music/", "sitea.example");
  Report(0, kStatFinished, "a.mp3");
  table_.PollTasks();
  ASSERT_EQ(window_.finished_list.RowCount(), 1);
  window_.messages.clear();

  TakeStore(kHolds[0]);
  window_.speed_text = "800";
  table_.ApplySettings();
  window_.answers.push_back(true);
  table_.ClearFinishedList();
  ReleaseStore();

  ASSERT_EQ(window_.messages.size(), 3u);  // the settings' report, the question, the clearing's report
  EXPECT_EQ(GbkToUtf8(window_.messages[0].text), "设置未能保存（数据库正被其他程序使用），请稍后再试。");
  EXPECT_EQ(GbkToUtf8(window_.messages[2].text), "下载记录未能清空（数据库正被其他程序使用），请稍后再试。");
  EXPECT_EQ(other_->Read("设置记录", {"下载速度"}), (Rows{{"500"}}));
  EXPECT_EQ(window_.finished_list.RowCount(), 1);
  EXPECT_EQ(other_->Read("完成下载", {"文件名"}), (Rows{{"a.mp3"}}));

  // Free again: both work.
  table_.ApplySettings();
  window_.answers.push_back(true);
  table_.ClearFinishedList();
  EXPECT_EQ(other_->Read("设置记录", {"下载速度"}), (Rows{{"800"}}));
  EXPECT_EQ(window_.finished_list.RowCount(), 0);
  EXPECT_TRUE(other_->Read("完成下载", {"文件名"}).empty());
}

}  // namespace
}  // namespace morvalin::test
