// What survives a process killed at once, and what a full disk does to a save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/code_page.h"
#include "store/store_test_support.h"
#include "store/task_store.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

using test::Rows;
using test::ScratchDir;
using test::SecondConnection;

const std::string kPassword(kStorePassword);

TEST(DurabilityTest, RecordsSavedByAMoveSurviveSigkillAndPendingOnesDoNot) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path, "INSERT INTO 完成下载 (文件名) VALUES ('old')"));

  const std::string reports = test::RunInChildUntilKilled(
      [&](const auto& report) {
        TaskStore store;
        store.OpenStore(path, kPassword);
        RecordSet& finished = store.记录集3;
        finished.AddRecord();
        finished.WriteField(Field::k文件名, Gbk("新的.mp3"));
        finished.MoveNext();
        finished.GoToRecord(0);
        finished.WriteField(Field::k文件名, Gbk("old, renamed"));
        finished.GoToRecord(1);
        // Left pending when the process dies.
        finished.AddRecord();
        finished.WriteField(Field::k文件名, Gbk("never saved"));
        report("saved");
        // Killed here, with the store still open.
        for (;;) ::pause();
      },
      [](const std::string& text) { return text.find("saved") != std::string::npos; });
  ASSERT_EQ(reports, "savedkilled");

  TaskStore store;
  store.OpenStore(path, kPassword);
  EXPECT_EQ(store.记录集3.RecordCount(), 2);
  SecondConnection other(path);
  EXPECT_EQ(other.Read("完成下载", {"文件名"}), (Rows{{"old, renamed"}, {"新的.mp3"}}));
}

// Killed at an arbitrary moment of a run of saves, possibly inside one: the file still opens and
// holds at least every record whose save had returned.
TEST(DurabilityTest, KillDuringARunOfSavesKeepsEverySavedRecord) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path));
  constexpr int kSavedBeforeKill = 25;

  const std::string reports = test::RunInChildUntilKilled(
      [&](const auto& report) {
        TaskStore store;
        store.OpenStore(path, kPassword);
        for (int i = 1; i <= 100000; ++i) {
          if (store.记录集1.AddRecord() != 1) return;
          store.记录集1.WriteField(Field::k下载文件名, Gbk("任务 " + std::to_string(i)));
          RenumberPendingRecords(store.记录集1);
          report("+");
        }
      },
      [](const std::string& text) { return std::count(text.begin(), text.end(), '+') >= kSavedBeforeKill; });
  ASSERT_NE(reports.find("killed"), std::string::npos) << reports;
  const int reported = static_cast<int>(std::count(reports.begin(), reports.end(), '+'));

  TaskStore store;
  store.OpenStore(path, kPassword);
  ASSERT_TRUE(store.记录集1.IsOpen());
  const int count = store.记录集1.RecordCount();
  EXPECT_GE(count, reported);
  for (int i = 0; i < count; ++i) {
    store.记录集1.GoToRecord(i);
    EXPECT_EQ(store.记录集1.ReadText(Field::k下载文件名), Gbk("任务 " + std::to_string(i + 1)));
  }
}

// Killed while the first of many tasks leaves and the rest are renumbered: the numbers read back all
// from before the renumbering or all from after it, never a mix.
TEST(DurabilityTest, KillDuringRenumberingKeepsTheNumbersWhole) {
  test::ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  constexpr int kRecords = 400;
  ASSERT_TRUE(
      test::MakeStore(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                std::to_string(kRecords) +
                                ") INSERT INTO 下载记录 (下载文件名, 编号) SELECT 't' || i, i FROM n"));
  const std::string reports = test::RunInChildUntilKilled(
      [&](const auto& report) {
        TaskStore store;
        store.OpenStore(path, kPassword);
        RecordSet& pending = store.记录集1;
        // The kill is asked for from another thread a while into the run, so that it lands wherever
        // the run is then, not right after a report.
        std::atomic<int> removed{0};
        std::thread([&] {
          while (removed < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          std::this_thread::sleep_for(std::chrono::milliseconds(40));
          report("k");
        }).detach();
        while (pending.RecordCount() > 1) {
          pending.GoToRecord(0);
          pending.DeleteCurrentRecord();
          RenumberPendingRecords(pending);
          ++removed;
        }
        for (;;) ::pause();
      },
      [](const std::string& text) { return text.find('k') != std::string::npos; });
  ASSERT_NE(reports.find("killed"), std::string::npos) << reports;

  SecondConnection other(path);
  const Rows numbers = other.Read("下载记录", {"编号"});
  ASSERT_FALSE(numbers.empty());
  // Right after a delete the numbers still start at 2; after the renumbering at 1.
  const int first = std::stoi(numbers[0][0]);
  EXPECT_TRUE(first == 1 || first == 2) << first;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    ASSERT_EQ(numbers[i][0], std::to_string(first + static_cast<int>(i))) << "record " << i;
  }
}

// The file may not grow: saves that need more room fail, saves that fit still work, and nothing saved
// before is lost.
TEST(DurabilityTest, FullDiskFailsTheSaveAndKeepsEarlierRecords) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path, "INSERT INTO 完成下载 (文件名) VALUES ('a'), ('b')"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const std::string big(256 * 1024, 'x');

  const std::string result = test::RunInChild([&]() -> std::string {
    TaskStore store;
    store.OpenStore(path, kPassword);
    RecordSet& finished = store.记录集3;
    // From here on no file of this process may grow past the store's present size.
    if (!test::CapFileGrowthAt(st.st_size)) return "no limit";
    std::string out;
    finished.AddRecord();
    finished.WriteField(Field::k文件名, big);
    finished.MoveNext();
    out += "count=" + std::to_string(finished.RecordCount());
    finished.GoToRecord(1);
    finished.WriteField(Field::k文件名, big);
    finished.MoveFirst();
    finished.GoToRecord(1);
    out += " b=" + finished.ReadText(Field::k文件名);
    finished.AddRecord();
    finished.WriteField(Field::k文件名, Gbk("small"));
    finished.MoveNext();
    out += " count=" + std::to_string(finished.RecordCount());
    return out;
  });
  EXPECT_EQ(result, "count=2 b=b count=3");

  TaskStore store;
  store.OpenStore(path, kPassword);
  EXPECT_EQ(store.记录集3.RecordCount(), 3);
  SecondConnection other(path);
  EXPECT_EQ(other.Read("完成下载", {"文件名"}), (Rows{{"a"}, {"b"}, {"small"}}));
}

}  // namespace
}  // namespace morvalin
