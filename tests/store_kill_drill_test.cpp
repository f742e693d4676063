// The store killed with SIGKILL at random moments of a run of saves, again and again on one file: after
// every kill the file still opens, and every record whose save had returned is there, once, in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "store/empty_store.h"
#include "store/task_store.h"
#include "tests/child_process.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

using std::chrono::milliseconds;

constexpr int kKills = 20;

// The numbers of the drill's records in one table, in record order ("drill <n>" in `field`).
std::vector<int> Numbers(RecordSet& records, Field field) {
  std::vector<int> numbers;
  const int count = records.RecordCount();
  for (int i = 0; i < count; ++i) {
    records.GoToRecord(i);
    const std::string name = records.ReadText(field);
    numbers.push_back(name.rfind("drill ", 0) == 0 ? std::atoi(name.c_str() + 6) : -1);
  }
  return numbers;
}

bool StrictlyRising(const std::vector<int>& numbers) {
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i] <= numbers[i - 1]) return false;
  }
  return true;
}

TEST(StoreKillDrill, AfterEveryKillTheStoreOpensWithEverySavedRecord) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_EQ(CreateEmptyStore(path, std::string(kStorePassword)), EmptyStoreResult::kCreated);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> moment_ms(0, 400);
  std::set<int> reported;  // every number whose save had returned before a kill
  int next = 1;
  int kills = 0;
  for (int run = 0; run < kKills; ++run) {
    {
      ChildProcess child(STORE_DRILL_CHILD, {path, std::to_string(next)});
      ASSERT_TRUE(child.Running());
      ASSERT_EQ(child.ReadLine(milliseconds(30000)), "opened") << "run " << run;
      const auto kill_at = std::chrono::steady_clock::now() + milliseconds(moment_ms(random));
      while (std::chrono::steady_clock::now() < kill_at) {
        const auto line = child.ReadLine(milliseconds(5));
        if (line && line->rfind("saved ", 0) == 0) reported.insert(std::atoi(line->c_str() + 6));
      }
      if (child.Kill()) ++kills;
      // Lines already in the pipe were printed before the kill: those saves had returned too.
      while (const auto line = child.ReadLine(milliseconds(0))) {
        if (line->rfind("saved ", 0) == 0) reported.insert(std::atoi(line->c_str() + 6));
      }
    }

    TaskStore store;
    store.OpenStore(path, std::string(kStorePassword));
    ASSERT_TRUE(store.记录集1.IsOpen() && store.记录集2.IsOpen() && store.记录集3.IsOpen()) << "run " << run;
    const std::vector<int> pending = Numbers(store.记录集1, Field::k下载文件名);
    const std::vector<int> finished = Numbers(store.记录集3, Field::k文件名);
    EXPECT_TRUE(StrictlyRising(pending)) << "run " << run;
    EXPECT_TRUE(StrictlyRising(finished)) << "run " << run;
    std::set<int> present(pending.begin(), pending.end());
    present.insert(finished.begin(), finished.end());
    for (int n : reported) ASSERT_TRUE(present.count(n)) << "record " << n << " lost at run " << run;
    // A save that completed just before the kill but was not yet reported counts as present; the next
    // run goes on after the highest number in the file.
    if (!present.empty()) next = std::max(next, *present.rbegin() + 1);
  }
  EXPECT_EQ(kills, kKills);
  EXPECT_GT(reported.size(), static_cast<std::size_t>(kKills));  // the kills fell among the writes
  RecordProperty("records_saved", static_cast<int>(reported.size()));
}

}  // namespace
}  // namespace morvalin::test
