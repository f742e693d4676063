// Records saved as one group: all of it or none of it reaches the file, and a group that cannot be
// saved leaves the record set as the file is.
#include "store/store_transaction.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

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

// Adds a pending record named `name` and saves it with a move, as task creation does.
void AddNamed(RecordSet& records, const std::string& name) {
  ASSERT_EQ(records.AddRecord(), 1);
  records.WriteField(Field::k下载文件名, Gbk(name));
  records.MoveNext();
}

// The process is killed right after the group's records were saved by their moves: what the file
// keeps depends only on whether the outermost transaction committed.
TEST(StoreTransactionTest, AGroupReachesTheFileWholeAtItsCommitAndNotBefore) {
  enum class End { kCommitted, kLeftOpen, kInnerCommittedOuterOpen, kScopeEnded };
  struct Case {
    const char* name;
    End end;
    Rows kept;
  };
  const std::vector<Case> cases = {
      {"committed", End::kCommitted, {{"old"}, {"一"}, {"二"}, {"三"}}},
      {"scope ended", End::kScopeEnded, {{"old"}, {"一"}, {"二"}, {"三"}}},
      {"left open", End::kLeftOpen, {{"old"}}},
      {"inner committed, outer open", End::kInnerCommittedOuterOpen, {{"old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("Data.mdb");
    ASSERT_TRUE(test::MakeStore(path, "INSERT INTO 下载记录 (下载文件名) VALUES ('old')"));

    const std::string reports = test::RunInChildUntilKilled(
        [&](const auto& report) {
          TaskStore store;
          store.OpenStore(path, kPassword);
          RecordSet& pending = store.记录集1;
          auto group = std::make_unique<StoreTransaction>(pending);
          if (!group->Active()) return;
          AddNamed(pending, "一");
          {
            StoreTransaction inner(pending);
            AddNamed(pending, "二");
            if (inner.Active() || !inner.Commit()) return;
          }
          AddNamed(pending, "三");
          if (c.end == End::kCommitted && !group->Commit()) return;
          if (c.end == End::kScopeEnded) group.reset();
          report(std::to_string(pending.RecordCount()));
          for (;;) ::pause();
        },
        [](const std::string& text) { return !text.empty(); });
    ASSERT_EQ(reports, "4killed");

    SecondConnection other(path);
    EXPECT_EQ(other.Read("下载记录", {"下载文件名"}), c.kept);
  }
}

// The file may not grow past its present size, so the group's commit fails: nothing of the group is
// kept, the record set shows what the file holds, and later saves that fit still work.
TEST(StoreTransactionTest, AGroupThatCannotBeSavedLeavesTheRecordSetAsTheFileIs) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path, "INSERT INTO 下载记录 (下载文件名) VALUES ('a'), ('b')"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const std::string big(64 * 1024, 'x');

  const std::string result = test::RunInChild([&]() -> std::string {
    TaskStore store;
    store.OpenStore(path, kPassword);
    RecordSet& pending = store.记录集1;
    // From here on no file of this process may grow past the store's present size.
    if (!test::CapFileGrowthAt(st.st_size)) return "no limit";
    std::string out;
    {
      StoreTransaction group(pending);
      if (!group.Active()) return "no transaction";
      for (int i = 0; i < 4; ++i) {
        pending.AddRecord();
        pending.WriteField(Field::k下载文件名, big);
        pending.MoveNext();
      }
      out += "commit=" + std::to_string(group.Commit());
    }
    out += " count=" + std::to_string(pending.RecordCount());
    pending.GoToRecord(1);
    out += " second=" + pending.ReadText(Field::k下载文件名);
    AddNamed(pending, "c");
    out += " count=" + std::to_string(pending.RecordCount());
    return out;
  });
  EXPECT_EQ(result, "commit=0 count=2 second=b count=3");

  SecondConnection other(path);
  EXPECT_EQ(other.Read("下载记录", {"下载文件名"}), (Rows{{"a"}, {"b"}, {"c"}}));
}

}  // namespace
}  // namespace morvalin
