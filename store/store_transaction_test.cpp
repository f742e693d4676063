// Records saved as one group: all of it or none of it reaches the file, and a group that cannot be
// saved leaves the record set as the file is.
#include "store/store_transaction.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

// A finish moves a record from 下载记录 to 完成下载 in one transaction. Another program holding the file
// either keeps the transaction from opening (a writer) or its commit from landing (a reader): either
// way neither table changes, in the file or in the record sets, and once it lets go the move is whole.
TEST(StoreTransactionTest, AMoveOverTwoTablesIsKeptWholeOrNotAtAll) {
  struct Case {
    const char* name;
    const char* hold;
    bool opens;
  };
  for (const Case& c : {Case{"writer", "BEGIN EXCLUSIVE", false}, Case{"reader", "BEGIN", true}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("Data.mdb");
    ASSERT_TRUE(test::MakeStore(path, "INSERT INTO 下载记录 (下载文件名) VALUES ('a'), ('b')"));
    TaskStore store;
    store.OpenStore(path, kPassword);
    RecordSet& pending = store.记录集1;
    RecordSet& finished = store.记录集3;
    SecondConnection other(path);
    ASSERT_TRUE(other.Execute(c.hold));
    other.Read("下载记录", {"下载文件名"});  // a reader keeps its lock only once it has read

    const auto move_first = [&](StoreTransaction& move) {
      ASSERT_EQ(finished.AddRecord(), 1);
      finished.WriteField(Field::k文件名, Gbk("a"));
      finished.MoveNext();
      pending.GoToRecord(0);
      pending.DeleteCurrentRecord();
      EXPECT_TRUE(move.Intact());
    };
    {
      StoreTransaction move(pending, &finished);
      EXPECT_EQ(move.Active(), c.opens);
      EXPECT_EQ(move.Opening(), c.opens ? StoreWrite::kSaved : StoreWrite::kBusy);
      if (c.opens) {
        move_first(move);
        EXPECT_FALSE(move.Commit());
        EXPECT_EQ(move.Outcome(), StoreWrite::kBusy);
      }
    }
    EXPECT_TRUE(store.TakeBusy());
    EXPECT_EQ(pending.RecordCount(), 2);
    EXPECT_EQ(finished.RecordCount(), 0);
    ASSERT_TRUE(other.Execute("COMMIT"));
    EXPECT_EQ(other.Read("下载记录", {"下载文件名"}), (Rows{{"a"}, {"b"}}));
    EXPECT_TRUE(other.Read("完成下载", {"文件名"}).empty());

    StoreTransaction move(pending, &finished);
    ASSERT_TRUE(move.Active());
    move_first(move);
    EXPECT_TRUE(move.Commit());
    EXPECT_EQ(other.Read("下载记录", {"下载文件名"}), (Rows{{"b"}}));
    EXPECT_EQ(other.Read("完成下载", {"文件名"}), (Rows{{"a"}}));
  }
}

// Whether the store can be written is found without changing the file.
TEST(StoreTransactionTest, AProbeWriteTellsWhyTheStoreCannotBeWrittenAndChangesNothing) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path, "INSERT INTO 下载记录 (下载文件名) VALUES ('a')"));
  const std::string before = test::ReadFileBytes(path);
  const auto probe = [&](const std::function<bool()>& limit) {
    return test::RunInChild([&]() -> std::string {
      TaskStore store;
      store.OpenStore(path, kPassword);
      if (!store.记录集1.IsOpen()) return "not open";
      if (!limit()) return "skip";
      return std::to_string(static_cast<int>(store.ProbeWrite()));
    });
  };
  const auto as_text = [](StoreWrite outcome) { return std::to_string(static_cast<int>(outcome)); };
  EXPECT_EQ(probe([] { return true; }), as_text(StoreWrite::kSaved));
  // A journal that cannot grow is a full disk.
  EXPECT_EQ(probe([] { return test::CapFileGrowthAt(0); }), as_text(StoreWrite::kFull));
  // Another program takes the file once the store is open (the child ends with its lock).
  EXPECT_EQ(probe([&] { return (new SecondConnection(path))->Execute("BEGIN EXCLUSIVE"); }),
            as_text(StoreWrite::kBusy));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const std::string read_only = probe([] {
    // Root writes through any file mode; an ordinary user does not.
    return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
  });
  if (read_only != "skip") {
    EXPECT_EQ(read_only, as_text(StoreWrite::kReadOnly));
  }
  EXPECT_EQ(test::ReadFileBytes(path), before);
}

}  // namespace
}  // namespace morvalin
