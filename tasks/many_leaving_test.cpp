// Many downloads failing in one tick, as when their server is down, some finishing beside them: they
// leave in that tick, together, each told of in the run log, the status bar and the finished list in
// row order, and a store that cannot take their removal (another program holds it, the disk is full)
// keeps every one of them for the next tick.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "engine_api/p2p.h"
#include "engine_api/record_layout.h"
#include "store/store_test_support.h"
#include "tasks/number_format.h"
#include "tasks/run_log.h"
#include "tasks/task_creation.h"
#include "tasks/task_test_fixture.h"

namespace morvalin::test {
namespace {

using Strings = std::vector<std::string>;

constexpr int kTasks = 240;
constexpr int kSpeed = 1000;  // bytes a second of each task that stays

// Every seventh task keeps downloading, a few finish, a few were deleted by the user, and the others
// cannot reach their server.
bool Stays(int i) { return i % 7 == 3; }
bool Finishes(int i) { return !Stays(i) && i % 11 == 5; }
bool Deleted(int i) { return !Stays(i) && !Finishes(i) && i % 13 == 2; }
std::string Name(int i) { return "舞曲 " + std::to_string(i) + ".mp3"; }
std::string Url(int i) { return "http://media.sitea.example/dj/" + std::to_string(i) + ".mp3"; }

class ManyLeavingTest : public TaskTableTest {
 protected:
  ManyLeavingTest() { table_.SetRunLog(&log_); }

  // The tasks, made as one batch makes them, and what the engine reports for each.
  void CreateTasksMostFailing() {
    std::vector<NewTask> tasks;
    for (int i = 0; i < kTasks; ++i)
      tasks.push_back({Url(i), Gbk(Name(i)), Gbk("/音乐/"), "sitea.example", {}});
    CreateResolvedTasks(table_, tasks);
    for (int i = 0; i < kTasks; ++i) {
      FakeEngine::TaskState state;
      state.stat = Stays(i)      ? layout::kStatDownloading
                   : Finishes(i) ? layout::kStatFinished
                                 : layout::kStatFailed;
      state.fail_code = Stays(i) || Finishes(i) ? XL_FAIL_NONE
                        : Deleted(i)            ? XL_FAIL_REMOVED
                                                : XL_FAIL_NO_CONNECTION;
      state.szFilename = Gbk(Name(i));
      state.nSpeed = kSpeed;
      engine_.SetTaskState(handles_.at(static_cast<std::size_t>(i)), state);
    }
  }
  Strings Entries(LogKind kind) const {
    Strings texts;
    for (const LogEntry& entry : log_.Entries()) {
      if (entry.kind == kind) texts.push_back(entry.text);
    }
    return texts;
  }
  Strings RowNames() {
    Strings names;
    for (int row = 0; row < window_.download_list.RowCount(); ++row) names.push_back(DownloadRow(row)[0]);
    return names;
  }
  // The rows, the handles and the records as one line: how many, whether the rows name their records
  // and the records are numbered 1..n, and what was told.
  std::string Summary() {
    Strings stored;
    bool numbered = true;
    for (const auto& [name, number] : PendingNames()) {
      stored.push_back(name);
      numbered = numbered && number == static_cast<int>(stored.size());
    }
    std::ostringstream out;
    out << "rows=" << window_.download_list.RowCount() << " handles=" << handles_.size()
        << " records=" << stored.size() << (stored == RowNames() ? " in-step" : " out-of-step")
        << (numbered ? " numbered" : " misnumbered") << " failed=" << Entries(LogKind::kDownloadFailed).size()
        << " notices=" << window_.notices.size() << " finished=" << window_.finished_list.RowCount() << "/"
        << Entries(LogKind::kFinished).size() << "/" << FinishedFileRecords().size()
        << " not-written=" << Entries(LogKind::kStoreNotWritten).size();
    return out.str();
  }
  // The pending records in the file, as another program reads them: name and 编号.
  Rows FileRecords() {
    SecondConnection other(scratch_.File("Data.mdb"));
    return other.Read("下载记录", {"下载文件名", "编号"});
  }
  Rows FinishedFileRecords() {
    SecondConnection other(scratch_.File("Data.mdb"));
    return other.Read("完成下载", {"文件名", "完成时间", "歌曲来源", "下载目录"});
  }
  // The run log's entries of the tasks leaving, kind and text, in order.
  std::vector<std::pair<LogKind, std::string>> Outcomes() const {
    std::vector<std::pair<LogKind, std::string>> outcomes;
    for (const LogEntry& entry : log_.Entries()) {
      if (entry.kind == LogKind::kFinished || entry.kind == LogKind::kDownloadFailed)
        outcomes.emplace_back(entry.kind, entry.text);
    }
    return outcomes;
  }
  // What the file, the rows and the log hold once every finished and failed task has left.
  void ExpectOnlyTheStayingOnesLeft() {
    Strings staying, notices, finished_rows;
    Rows records, finished_records;
    std::vector<std::pair<LogKind, std::string>> outcomes;
    for (int i = 0; i < kTasks; ++i) {
      if (Stays(i)) {
        staying.push_back(Name(i));
        records.push_back({Name(i), std::to_string(staying.size())});
      } else if (Finishes(i)) {
        outcomes.emplace_back(LogKind::kFinished, Name(i) + "（/音乐/）");
        finished_rows.push_back(Name(i));
        finished_records.push_back({Name(i), "2016年5月12日7时34分10秒", "sitea.example", "/音乐/"});
      } else if (Deleted(i)) {
        // The user deleted it: the run log keeps it, the status bar does not call it a failure.
        outcomes.emplace_back(LogKind::kDownloadFailed, Name(i) + "：任务已删除 " + Url(i));
      } else {
        outcomes.emplace_back(LogKind::kDownloadFailed, Name(i) + "：无法连接服务器 " + Url(i));
        notices.push_back("下载失败：" + Name(i) + "（无法连接服务器）");
      }
    }
    EXPECT_EQ(RowNames(), staying);
    EXPECT_EQ(handles_.size(), staying.size());
    EXPECT_EQ(FileRecords(), records);
    EXPECT_EQ(Outcomes(), outcomes);
    Strings shown;
    for (const std::string& notice : window_.notices) shown.push_back(GbkToUtf8(notice));
    EXPECT_EQ(shown, notices);
    Strings rows;
    for (int row = 0; row < window_.finished_list.RowCount(); ++row) rows.push_back(FinishedRow(row)[0]);
    EXPECT_EQ(rows, finished_rows);
    EXPECT_EQ(FinishedFileRecords(), finished_records);
  }
  std::string StatusText() const { return GbkToUtf8(window_.status_text); }
  std::string TotalText(int tasks) const {
    return "总下载速度： " + GbkToUtf8(FormatByteSize(static_cast<double>(tasks) * kSpeed));
  }

  RunLog log_;
};

constexpr int kStaying = (kTasks + 3) / 7;

TEST_F(ManyLeavingTest, AllLeaveInTheTickThatSeesThemEachToldInRowOrder) {
  OpenStore();
  CreateTasksMostFailing();
  window_.yields = 0;
  table_.PollTasks();

  ExpectOnlyTheStayingOnesLeft();
  EXPECT_EQ(window_.yields, kTasks);  // input is still handled after every row
  // Every task's speed counts in the total of the tick, the failed ones' last speed too, as before.
  EXPECT_EQ(StatusText(), TotalText(kTasks));
  // The rows that stay were refreshed in the same tick, in their new places.
  for (int row = 0; row < window_.download_list.RowCount(); ++row) {
    EXPECT_EQ(DownloadRow(row)[5], "sitea.example") << row;
    EXPECT_EQ(window_.download_list.StateImage(row), kIconDownloading) << row;
  }
  // The staying tasks' handles are the ones they had, in order.
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    EXPECT_EQ(handles_[i], static_cast<TaskHandle>(7 * i + 4)) << i;  // handles count from 1
  }

  // The next tick has nothing more to remove or tell.
  table_.PollTasks();
  ExpectOnlyTheStayingOnesLeft();
  EXPECT_EQ(StatusText(), TotalText(kStaying));
}

// Another program holding the store keeps the removal from opening (a writer) or from being committed
// (a reader, after every deletion and the renumbering were made): either way nothing leaves, nothing
// is told but that the store cannot be written, and once it lets go the next tick removes them all.
TEST_F(ManyLeavingTest, AStoreHeldByAnotherProgramKeepsEveryTaskForTheNextTick) {
  struct Hold {
    const char* name;
    const char* begin;
  };
  for (const Hold& hold : {Hold{"writer", "BEGIN EXCLUSIVE"}, Hold{"reader", "BEGIN"}}) {
    SCOPED_TRACE(hold.name);
    OpenStore();
    log_.ClearView();
    window_.notices.clear();
    window_.finished_list.RemoveAllRows();
    CreateTasksMostFailing();
    const Rows before = FileRecords();
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kTasks));
    SecondConnection other(scratch_.File("Data.mdb"));
    ASSERT_TRUE(other.Execute(hold.begin));
    other.Read("下载记录", {"下载文件名"});  // a reader keeps its lock while it reads
    table_.PollTasks();
    table_.PollTasks();
    // The status bar is current all the same.
    EXPECT_EQ(StatusText(), TotalText(kTasks));
    ASSERT_TRUE(other.Execute("COMMIT"));
    EXPECT_EQ(
        Summary(),
        "rows=240 handles=240 records=240 in-step numbered failed=0 notices=0 finished=0/0/0 not-written=1");
    EXPECT_EQ(FileRecords(), before);

    table_.PollTasks();
    ExpectOnlyTheStayingOnesLeft();
    // Clean up for the next hold.
    for (int row = 0; row < window_.download_list.RowCount(); ++row) Report(row, layout::kStatFailed, "");
    table_.PollTasks();
    ASSERT_TRUE(handles_.empty());
    ASSERT_EQ(table_.Pending().RecordCount(), 0);
  }
}

// The disk fills up in the middle of the removal (the journal cannot grow past a few pages): the
// deletions made before the failure are rolled back with it.
TEST_F(ManyLeavingTest, ADiskThatFillsUpMidWayKeepsEveryTask) {
  const std::string summary = RunInChild([&] {
    OpenStore();
    CreateTasksMostFailing();
    if (!CapFileGrowthAt(3 * 4096)) return std::string("no limit");
    table_.PollTasks();
    return Summary() + (StatusText() == TotalText(kTasks) ? " status" : " stale-status");
  });
  EXPECT_EQ(summary,
            "rows=240 handles=240 records=240 in-step numbered failed=0 notices=0 finished=0/0/0 "
            "not-written=1 status");
  Rows expected;
  for (int i = 0; i < kTasks; ++i) expected.push_back({Name(i), std::to_string(i + 1)});
  EXPECT_EQ(FileRecords(), expected);
}

}  // namespace
}  // namespace morvalin::test
