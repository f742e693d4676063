// Record operations as sequences of steps, with the table contents read back afterwards through a
// second connection while the store is still open (so only what was really saved shows).
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>

#include "platform/code_page.h"
#include "store/store_test_support.h"
#include "store/task_store.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

using test::Rows;
using test::ScratchDir;
using test::SecondConnection;

// Fields are named only by the constants of store_schema.h: no free string turns into one.
static_assert(!std::is_convertible_v<const char*, Field>);
static_assert(!std::is_convertible_v<std::string_view, Field>);
static_assert(!std::is_constructible_v<Field, std::string_view, FieldKind>);

// A field no table has.
const Field kNoSuchField = test::FieldForTest::Named("没有的字段");

struct Step {
  enum Kind {
    kAdd,
    kWrite,
    kWriteInt,
    kNext,
    kFirst,
    kGo,
    kDelete,
    kDeleteAll,
    kRenumber,
    kRead,
    kReadInt,
    kCount,
    kOther
  };
  Kind kind = kAdd;
  std::optional<Field> field;  // the steps that read or write one
  std::string text;            // UTF-8: a value, an expected text, or SQL for kOther
  int number = 0;
  std::optional<int> expected_int;  // kReadInt: nullopt when the variable must keep its value
};

Step Make(Step::Kind kind, std::optional<Field> field = {}, std::string text = {}, int number = 0) {
  Step step;
  step.kind = kind;
  step.field = field;
  step.text = std::move(text);
  step.number = number;
  return step;
}
Step Add() { return Make(Step::kAdd); }
Step Write(Field f, std::string v) { return Make(Step::kWrite, f, std::move(v)); }
Step WriteInt(Field f, int v) { return Make(Step::kWriteInt, f, {}, v); }
Step Next() { return Make(Step::kNext); }
Step First() { return Make(Step::kFirst); }
Step Go(int n) { return Make(Step::kGo, {}, {}, n); }
Step Delete() { return Make(Step::kDelete); }
Step DeleteAll() { return Make(Step::kDeleteAll); }
Step Renumber() { return Make(Step::kRenumber); }
Step Read(Field f, std::string expected) { return Make(Step::kRead, f, std::move(expected)); }
Step ReadInt(Field f, std::optional<int> expected) {
  Step step = Make(Step::kReadInt, f);
  step.expected_int = expected;
  return step;
}
Step Count(int n) { return Make(Step::kCount, {}, {}, n); }
// A change made by another connection while the record set is open.
Step Other(std::string sql) { return Make(Step::kOther, {}, std::move(sql)); }

struct Case {
  const char* name;
  int record_set;    // 1, 2 or 3
  std::string seed;  // SQL run before the store is opened
  std::vector<Step> steps;
  std::string table;
  std::vector<std::string> fields;
  Rows expected;
  TaskStore::FinishedSnapshot snapshot = TaskStore::FinishedSnapshot::kAtOpen;  // of 记录集3
};

// Runs the steps and returns a description of every step that went other than expected.
std::string RunSteps(RecordSet& set, SecondConnection& other, const std::vector<Step>& steps) {
  std::string failures;
  const auto fail = [&](std::size_t i, const std::string& what) {
    failures += "step " + std::to_string(i) + ": " + what + "\n";
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const std::string field_name = s.field ? std::string(s.field->Name()) : std::string();
    switch (s.kind) {
      case Step::kAdd:
        if (set.AddRecord() != 1) fail(i, "AddRecord did not return 1");
        break;
      case Step::kWrite:
        set.WriteField(*s.field, Gbk(s.text));
        break;
      case Step::kWriteInt:
        set.WriteField(*s.field, static_cast<std::int32_t>(s.number));
        break;
      case Step::kNext:
        set.MoveNext();
        break;
      case Step::kFirst:
        set.MoveFirst();
        break;
      case Step::kGo:
        set.GoToRecord(s.number);
        break;
      case Step::kDelete:
        set.DeleteCurrentRecord();
        break;
      case Step::kDeleteAll:
        set.DeleteAllRecords();
        break;
      case Step::kRenumber:
        RenumberPendingRecords(set);
        break;
      case Step::kRead: {
        const std::string got = GbkToUtf8(set.ReadText(*s.field));
        if (got != s.text) fail(i, "read " + field_name + " gave '" + got + "', expected '" + s.text + "'");
        break;
      }
      case Step::kReadInt: {
        std::int32_t value = -7;
        set.ReadInt(*s.field, value);
        if (value != s.expected_int.value_or(-7)) {
          fail(i, "ReadInt " + field_name + " gave " + std::to_string(value));
        }
        break;
      }
      case Step::kCount:
        if (set.RecordCount() != s.number) fail(i, "RecordCount " + std::to_string(set.RecordCount()));
        break;
      case Step::kOther:
        if (!other.Execute(s.text)) fail(i, "other connection could not run " + s.text);
        break;
    }
  }
  return failures;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kSeedFinished = "INSERT INTO 完成下载 (文件名) VALUES ('a'), ('b'), ('c')";
const std::string kSeedPending =
    "INSERT INTO 下载记录 (下载文件名, 编号) VALUES ('a', 1), ('b', 2), ('c', 3), ('d', 4)";
const std::vector<std::string> kFinishedName = {"文件名"};
const std::vector<std::string> kPendingNameNumber = {"下载文件名", "编号"};
const std::vector<std::string> kSettingsFields = {"下载速度", "下载路径", "自动下载"};

constexpr TaskStore::FinishedSnapshot kLater = TaskStore::FinishedSnapshot::kAtFirstUse;

// clang-format off
const Case kCases[] = {
    // Pending new records.
    {"NewRecordIsSavedByMoveNext", 3, kSeedFinished,
     {Add(), Write(Field::k文件名, "舞曲.mp3"), Write(Field::k完成时间, "2026-12-11 03:00:00"), Next()},
     "完成下载", {"文件名", "完成时间"},
     {{"a", "(null)"}, {"b", "(null)"}, {"c", "(null)"}, {"舞曲.mp3", "2026-12-11 03:00:00"}}},
    {"NewRecordIsPendingUntilAMove", 3, kSeedFinished,
     {Add(), Write(Field::k文件名, "d"), Count(4), Read(Field::k文件名, "d"), Read(Field::k完成时间, "")},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"c"}}},
    {"AddRecordSavesThePendingEditFirst", 3, kSeedFinished,
     {Go(0), Write(Field::k文件名, "A"), Add(), Write(Field::k文件名, "d"), Next()},
     "完成下载", kFinishedName, {{"A"}, {"b"}, {"c"}, {"d"}}},
    {"NewRecordWithNoFieldsWrittenIsStillSaved", 3, kSeedFinished, {Add(), First(), Count(4)},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"c"}, {"(null)"}}},
    {"DeletingAnUnsavedNewRecordLeavesNoTrace", 3, kSeedFinished,
     {Add(), Write(Field::k文件名, "d"), Delete(), Count(3), Next(), Read(Field::k文件名, ""), First(),
      Read(Field::k文件名, "a")},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"c"}}},

    // Pending edits.
    {"EditIsSavedByGoToRecord", 3, kSeedFinished,
     {Go(1), Write(Field::k文件名, "B"), Read(Field::k文件名, "B"), Go(0), Go(1), Read(Field::k文件名, "B")},
     "完成下载", kFinishedName, {{"a"}, {"B"}, {"c"}}},
    {"EditIsSavedByMoveFirst", 3, kSeedFinished, {Go(2), Write(Field::k文件名, "C"), First()},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"C"}}},
    {"EditIsPendingUntilAMove", 3, kSeedFinished, {Go(1), Write(Field::k文件名, "B")},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"c"}}},
    {"FieldTheTableLacksFailsAloneOthersAreSaved", 3, kSeedFinished,
     {Add(), Write(kNoSuchField, "x"), Write(Field::k文件名, "d"), Read(kNoSuchField, ""), Next()},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"c"}, {"d"}}},

    // Moving.
    {"MovingPastTheLastRecordLeavesNoCurrentRecord", 3, kSeedFinished,
     {Go(2), Next(), Read(Field::k文件名, ""), Write(Field::k文件名, "x"), Next(), Next(), First(),
      Read(Field::k文件名, "a")},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"c"}}},
    {"GoToRecordOutsideTheRecordsLeavesNoCurrentRecord", 3, kSeedFinished,
     {Go(1), Go(3), Read(Field::k文件名, ""), Write(Field::k文件名, "x"), Go(-1), Read(Field::k文件名, ""),
      Write(Field::k文件名, "y"), First()},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"c"}}},
    {"EmptyTableHasNoCurrentRecord", 2, {},
     {Count(0), First(), Read(Field::k下载速度, ""), Write(Field::k下载速度, "1"), Next(), Count(0)},
     "设置记录", kSettingsFields, {}},

    // Deleting.
    {"DeleteSavesAtOnceAndDropsThePendingEdit", 3, kSeedFinished,
     {Go(1), Write(Field::k文件名, "B"), Delete(), Count(2), Read(Field::k文件名, ""), Next(),
      Read(Field::k文件名, "c")},
     "完成下载", kFinishedName, {{"a"}, {"c"}}},
    {"DeletingTheLastRecordThenMovingLeavesNoCurrentRecord", 3, kSeedFinished,
     {Go(2), Delete(), Next(), Read(Field::k文件名, ""), Add(), Write(Field::k文件名, "d"), Next()},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"d"}}},
    {"ClearingEmptiesRecordsAddedInThisRunToo", 3, kSeedFinished,
     {Add(), Write(Field::k文件名, "d"), Next(), DeleteAll(), Count(0), Read(Field::k文件名, "")},
     "完成下载", kFinishedName, {}},
    {"ClearingDropsAPendingNewRecord", 3, kSeedFinished,
     {Add(), Write(Field::k文件名, "d"), DeleteAll(), Next(), Count(0)}, "完成下载", kFinishedName, {}},

    // The record set is a snapshot: another connection's records show after a re-read only.
    {"SnapshotIgnoresRecordsAddedElsewhereUntilReRead", 3, kSeedFinished,
     {Other("INSERT INTO 完成下载 (文件名) VALUES ('z')"), Count(3), Go(3), Read(Field::k文件名, ""),
      Other("DELETE FROM 完成下载 WHERE 文件名 = 'b'"), Go(1), Read(Field::k文件名, ""), Write(Field::k文件名, "x"), Go(0),
      DeleteAll(), Count(0)},
     "完成下载", kFinishedName, {}},

    // A record's values are read once per visit: whatever changed it since must show on the next read.
    {"ReadAfterSavingTheSameRecordShowsTheSavedValue", 3, kSeedFinished,
     {Go(1), Read(Field::k文件名, "b"), Write(Field::k文件名, "B"), Write(Field::k完成时间, "t"),
      Read(Field::k文件名, "B"), Go(1), Read(Field::k文件名, "B"), Read(Field::k完成时间, "t")},
     "完成下载", kFinishedName, {{"a"}, {"B"}, {"c"}}},
    {"ReadsAfterDeletingFollowTheRecordThatMovedUp", 3, kSeedFinished,
     {Go(1), Read(Field::k文件名, "b"), Delete(), Read(Field::k文件名, ""), Go(1), Read(Field::k文件名, "c"), Go(2),
      Delete(), Add(), Write(Field::k完成时间, "t"), Next(), Go(2), Read(Field::k文件名, ""),
      Read(Field::k完成时间, "t")},
     "完成下载", {"文件名", "完成时间"}, {{"a", "(null)"}, {"c", "(null)"}, {"(null)", "t"}}},
    {"ClearedTableReusingARowIdReadsTheNewRecord", 3, kSeedFinished,
     {First(), Read(Field::k文件名, "a"), Read(Field::k完成时间, ""), DeleteAll(), Add(), Write(Field::k完成时间, "t"),
      Next(), First(), Read(Field::k文件名, ""), Read(Field::k完成时间, "t")},
     "完成下载", {"文件名", "完成时间"}, {{"(null)", "t"}}},
    {"RecordsReadBeforeAnotherConnectionsChangeShowItOnTheNextVisit", 2,
     "INSERT INTO 设置记录 (下载速度, 自动下载) VALUES ('1', 1), ('2', 2)",
     {Go(0), Read(Field::k下载速度, "1"), Go(1), ReadInt(Field::k自动下载, 2),
      Other("UPDATE 设置记录 SET 自动下载 = 5, 下载速度 = '9'"), Go(1), ReadInt(Field::k自动下载, 5), Read(Field::k下载速度, "9"),
      Write(Field::k下载速度, "3"), Go(0), Read(Field::k下载速度, "9"), Go(1), Read(Field::k下载速度, "3")},
     "设置记录", kSettingsFields, {{"9", "(null)", "5"}, {"3", "(null)", "5"}}},

    // Texts are UTF-8 in the file and code page 936 for the caller.
    {"TextsOutsideTheCodePageReadAsQuestionMarks", 3,
     "INSERT INTO 完成下载 (文件名, 歌曲来源) VALUES ('舞曲😀.mp3', 'sitea.example')",
     {Read(Field::k文件名, "舞曲?.mp3"), Read(Field::k歌曲来源, "sitea.example"), Write(Field::k歌曲来源, "网站"), Next()},
     "完成下载", {"文件名", "歌曲来源"}, {{"舞曲😀.mp3", "网站"}}},
    {"OverlongStoredTextReadsEmpty", 3,
     "INSERT INTO 完成下载 (文件名, 完成时间) VALUES (hex(zeroblob(600000)), 'now')",
     {Read(Field::k文件名, ""), Read(Field::k完成时间, "now")},
     "完成下载", {"完成时间"}, {{"now"}}},

    // Integer fields and conversions.
    {"SettingsRecordWithIntegerField", 2, {},
     {Add(), Write(Field::k下载速度, "9999"), Write(Field::k下载路径, "/home/u/DJ舞曲/"), WriteInt(Field::k自动下载, 1),
      Next(), First(), ReadInt(Field::k自动下载, 1), Read(Field::k自动下载, "1"),
      Read(Field::k下载路径, "/home/u/DJ舞曲/")},
     "设置记录", kSettingsFields, {{"9999", "/home/u/DJ舞曲/", "1"}}},
    {"TextIntoIntegerFieldConvertsOnlyWholeNumbers", 2, {},
     {Add(), Write(Field::k自动下载, "abc"), Next(), Add(), Write(Field::k自动下载, " 12 "), Next(), Add(),
      Write(Field::k自动下载, "99999999999"), Next(), Add(), WriteInt(Field::k下载速度, 400),
      Write(Field::k自动下载, "+-3"), Next(), Add(), Write(Field::k自动下载, "-2147483648"), Next()},
     "设置记录", kSettingsFields,
     {{"(null)", "(null)", "(null)"}, {"(null)", "(null)", "12"}, {"(null)", "(null)", "(null)"},
      {"400", "(null)", "(null)"}, {"(null)", "(null)", "-2147483648"}}},
    {"ReadIntLeavesTheVariableWhenNothingConverts", 2,
     "INSERT INTO 设置记录 (下载速度, 自动下载) VALUES ('abc', NULL), ('77', 5000000000)",
     {ReadInt(Field::k自动下载, std::nullopt), ReadInt(Field::k下载速度, std::nullopt),
      ReadInt(kNoSuchField, std::nullopt), Next(), ReadInt(Field::k下载速度, 77),
      ReadInt(Field::k自动下载, std::nullopt), Next(), ReadInt(Field::k自动下载, std::nullopt), Add(),
      ReadInt(Field::k自动下载, std::nullopt)},
     "设置记录", kSettingsFields, {{"abc", "(null)", "(null)"}, {"77", "(null)", "5000000000"}}},

    // What the settings panel does on Apply, twice.
    {"ApplyTwiceLeavesOneSettingsRecordWithTheLastValues", 2, {},
     {DeleteAll(), Add(), Write(Field::k下载速度, "9999"), Write(Field::k下载路径, "/a/"), WriteInt(Field::k自动下载, 0),
      Next(), DeleteAll(), Add(), Write(Field::k下载速度, "400"), Write(Field::k下载路径, "/b/舞曲/"),
      WriteInt(Field::k自动下载, 1), Next()},
     "设置记录", kSettingsFields, {{"400", "/b/舞曲/", "1"}}},

    // Renumbering the pending tasks.
    {"RenumberAfterEachNewTask", 1, {},
     {Add(), Write(Field::k文件完整地址, "http://m/1.mp3"), Write(Field::k下载文件名, "一.mp3"), Renumber(), Add(),
      Write(Field::k下载文件名, "二.mp3"), Renumber(), Add(), Write(Field::k下载文件名, "三.mp3"), Renumber(), Count(3),
      Read(Field::k下载文件名, "")},
     "下载记录", kPendingNameNumber, {{"一.mp3", "1"}, {"二.mp3", "2"}, {"三.mp3", "3"}}},
    {"RenumberAfterRemovingATask", 1, kSeedPending, {Go(1), Delete(), Renumber()},
     "下载记录", kPendingNameNumber, {{"a", "1"}, {"c", "2"}, {"d", "3"}}},
    {"RenumberAfterRemovingFirstAndLast", 1, kSeedPending,
     {Go(0), Delete(), Renumber(), Go(2), Delete(), Renumber()},
     "下载记录", kPendingNameNumber, {{"b", "1"}, {"c", "2"}}},
    {"RenumberSavesARenamedTask", 1, kSeedPending, {Go(2), Write(Field::k下载文件名, "C"), Renumber()},
     "下载记录", kPendingNameNumber, {{"a", "1"}, {"b", "2"}, {"C", "3"}, {"d", "4"}}},
    {"RenumberAfterAddsAndDeletesMixed", 1, kSeedPending,
     {Add(), Write(Field::k下载文件名, "e"), Renumber(), Go(0), Delete(), Renumber(), Go(1), Delete(), Add(),
      Write(Field::k下载文件名, "f"), Renumber()},
     "下载记录", kPendingNameNumber, {{"b", "1"}, {"d", "2"}, {"e", "3"}, {"f", "4"}}},
    {"RenumberOnAnEmptyTableWritesNothing", 1, {}, {Renumber(), Count(0)}, "下载记录", kPendingNameNumber, {}},

    // 记录集3 with its snapshot taken at its first use, whatever that use is; from then on it is a
    // snapshot like any other. The other sets take theirs at the opening still.
    {"SnapshotAtFirstUseHoldsWhatTheTableHeldThen", 3, kSeedFinished,
     {Other("INSERT INTO 完成下载 (文件名) VALUES ('d')"), Count(4), Other("DELETE FROM 完成下载 WHERE 文件名 = 'a'"),
      Count(4), Go(3), Read(Field::k文件名, "d"), Go(0), Read(Field::k文件名, "")},
     "完成下载", kFinishedName, {{"b"}, {"c"}, {"d"}}, kLater},
    {"AddingFirstKeepsTheRecordsBeforeIt", 3, kSeedFinished,
     {Add(), Write(Field::k文件名, "d"), Next(), Count(4), Go(0), Read(Field::k文件名, "a"), Go(3), Delete()},
     "完成下载", kFinishedName, {{"a"}, {"b"}, {"c"}}, kLater},
    {"MovingFirstMovesOverTheRecords", 3, kSeedFinished,
     {Go(1), Write(Field::k文件名, "B"), Next(), Read(Field::k文件名, "c"), Next(), Read(Field::k文件名, "")},
     "完成下载", kFinishedName, {{"a"}, {"B"}, {"c"}}, kLater},
    {"ClearingFirstEmptiesTheTable", 3, kSeedFinished,
     {Other("INSERT INTO 完成下载 (文件名) VALUES ('d')"), DeleteAll(), Count(0), Add(), Write(Field::k文件名, "e"), Next(),
      Count(1)},
     "完成下载", kFinishedName, {{"e"}}, kLater},
    {"OnlyTheFinishedSetWaits", 2, "INSERT INTO 设置记录 (下载速度) VALUES ('1')",
     {Other("INSERT INTO 设置记录 (下载速度) VALUES ('2')"), Count(1), Read(Field::k下载速度, "1")},
     "设置记录", {"下载速度"}, {{"1"}, {"2"}}, kLater},
};
// clang-format on

class RecordSetTest : public ::testing::TestWithParam<Case> {};

TEST_P(RecordSetTest, TableHoldsWhatWasSaved) {
  const Case& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path, c.seed));
  SecondConnection other(path);
  ASSERT_TRUE(other.ok());

  TaskStore store;
  store.OpenStore(path, std::string(kStorePassword), c.snapshot);
  RecordSet& set = c.record_set == 1 ? store.记录集1 : c.record_set == 2 ? store.记录集2 : store.记录集3;
  ASSERT_TRUE(set.IsOpen());

  EXPECT_EQ(RunSteps(set, other, c.steps), "");
  EXPECT_EQ(other.Read(c.table, c.fields), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, RecordSetTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace morvalin

namespace morvalin {
namespace {

// A walk over more records than one read brings in, with gaps in the row ids, forward and back: each
// visit reads its own record's values, and a change made elsewhere to a record already read in shows
// at its next visit.
TEST(RecordSetReadTest, LongWalksReadEachRecordsOwnValues) {
  test::ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path,
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
                              "INSERT INTO 完成下载 (rowid, 文件名, 完成时间) SELECT i, 'r' || i, i FROM n; "
                              "DELETE FROM 完成下载 WHERE rowid % 7 = 0"));
  TaskStore store;
  store.OpenStore(path, std::string(kStorePassword));
  RecordSet& set = store.记录集3;
  std::vector<std::string> expected;
  for (int i = 1; i <= 700; ++i) {
    if (i % 7 != 0) expected.push_back(std::string("r").append(std::to_string(i)));
  }
  ASSERT_EQ(set.RecordCount(), static_cast<int>(expected.size()));
  std::vector<std::string> forward, back;
  for (set.MoveFirst(); forward.size() < expected.size(); set.MoveNext())
    forward.push_back(set.ReadText(Field::k文件名));
  for (int i = set.RecordCount() - 1; i >= 0; --i) {
    set.GoToRecord(i);
    back.insert(back.begin(), set.ReadText(Field::k文件名));
  }
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(back, expected);

  set.GoToRecord(300);
  EXPECT_EQ(set.ReadText(Field::k文件名), expected[300]);
  SecondConnection other(path);
  ASSERT_TRUE(other.Execute("UPDATE 完成下载 SET 文件名 = 'changed' WHERE 文件名 = '" + expected[301] +
                            "'; DELETE FROM 完成下载 WHERE 文件名 = '" + expected[302] + "'"));
  set.GoToRecord(301);
  EXPECT_EQ(set.ReadText(Field::k文件名), "changed");
  std::int32_t time = -1;
  set.ReadInt(Field::k完成时间, time);
  EXPECT_EQ(std::to_string(time), expected[301].substr(1));
  set.GoToRecord(302);
  EXPECT_EQ(set.ReadText(Field::k文件名), "");  // gone from the file, still in the snapshot
  set.GoToRecord(303);
  EXPECT_EQ(set.ReadText(Field::k文件名), expected[303]);
}

// Every record's texts as ReadAllRecords hands them, and what it returned.
struct ReadAll {
  bool ok = false;
  Rows records;  // UTF-8
};
ReadAll ReadAllOf(RecordSet& set, std::span<const Field> fields) {
  ReadAll read;
  read.ok = set.ReadAllRecords(fields, [&](std::span<const std::string_view> texts) {
    std::vector<std::string> record;
    for (std::string_view text : texts) record.push_back(GbkToUtf8(text));
    read.records.push_back(std::move(record));
  });
  return read;
}

// Read at once, each record's texts are the ones a move and ReadText give: code page 936 with "?"
// for what it lacks, an integer as its digits, "" for NULL, an overlong text and a field the table
// lacks; in record order over gaps in the row ids.
TEST(RecordSetReadAllTest, GivesEachRecordsTextsAsReadTextDoes) {
  struct Case {
    const char* name;
    int record_set;
    std::string seed;
    std::vector<Field> fields;
    Rows expected;  // UTF-8
  };
  const std::vector<Field> finished = {Field::k文件名, Field::k完成时间, kNoSuchField, Field::k下载目录};
  const Case cases[] = {
      {"FinishedTexts",
       3,
       "INSERT INTO 完成下载 (rowid, 文件名, 完成时间, 歌曲来源, 下载目录) VALUES "
       "(3, '夜店串烧 Vol.1.mp3', '2016年5月12日7时34分10秒', 'sited.example', '/home/dj/DJ舞曲/'), "
       "(9, '舞曲😀.mp3', NULL, 'x', ''), (10, hex(zeroblob(600000)), 42, NULL, 'a\\b'), "
       "(200, '', 'now', 'y', '/'), (201, 'last.mp3', '', '', NULL)",
       finished,
       {{"夜店串烧 Vol.1.mp3", "2016年5月12日7时34分10秒", "", "/home/dj/DJ舞曲/"},
        {"舞曲?.mp3", "", "", ""},
        {"", "42", "", "a\\b"},
        {"", "now", "", "/"},
        {"last.mp3", "", "", ""}}},
      {"PendingNumbers",
       1,
       "INSERT INTO 下载记录 (下载文件名, 编号) VALUES ('a', 1), ('b', 5000000000), ('c', NULL), ('d', '7x')",
       {Field::k编号, Field::k下载文件名},
       {{"1", "a"}, {"5000000000", "b"}, {"", "c"}, {"7x", "d"}}},
      {"EmptyTable", 3, {}, finished, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("Data.mdb");
    ASSERT_TRUE(test::MakeStore(path, c.seed));
    TaskStore store;
    store.OpenStore(path, std::string(kStorePassword));
    RecordSet& set = c.record_set == 1 ? store.记录集1 : store.记录集3;
    Rows by_moves;
    for (int i = 0; i < set.RecordCount(); ++i) {
      set.GoToRecord(i);
      std::vector<std::string> record;
      for (const Field& field : c.fields) record.push_back(GbkToUtf8(set.ReadText(field)));
      by_moves.push_back(std::move(record));
    }
    EXPECT_EQ(by_moves, c.expected);
    const ReadAll read = ReadAllOf(set, c.fields);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.records, c.expected);
  }
}

// The read is the record set's new snapshot: records added and deleted elsewhere since the store
// opened show, a pending edit is saved first, and afterwards the first record is current.
TEST(RecordSetReadAllTest, ReadsTheSnapshotAgainAndLeavesTheFirstRecordCurrent) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path, kSeedFinished));
  TaskStore store;
  store.OpenStore(path, std::string(kStorePassword));
  RecordSet& set = store.记录集3;
  SecondConnection other(path);
  ASSERT_TRUE(
      other.Execute("INSERT INTO 完成下载 (文件名) VALUES ('d'); DELETE FROM 完成下载 WHERE 文件名 = 'a'"));
  set.GoToRecord(2);
  set.WriteField(Field::k文件名, "C");
  const Field name[] = {Field::k文件名};
  const ReadAll read = ReadAllOf(set, name);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.records, (Rows{{"b"}, {"C"}, {"d"}}));
  EXPECT_EQ(set.RecordCount(), 3);
  EXPECT_EQ(set.ReadText(Field::k文件名), "b");
  set.MoveNext();
  set.MoveNext();
  set.DeleteCurrentRecord();  // the snapshot's row ids are the ones read
  EXPECT_EQ(other.Read("完成下载", {"文件名"}), (Rows{{"b"}, {"C"}}));
}

// The first use is the read: one statement for the snapshot and the texts.
TEST(RecordSetReadAllTest, AsTheFirstUseItIsTheSnapshot) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  ASSERT_TRUE(test::MakeStore(path, kSeedFinished));
  TaskStore store;
  store.OpenStore(path, std::string(kStorePassword), TaskStore::FinishedSnapshot::kAtFirstUse);
  SecondConnection other(path);
  ASSERT_TRUE(other.Execute("INSERT INTO 完成下载 (文件名) VALUES ('d')"));
  const Field name[] = {Field::k文件名};
  const ReadAll read = ReadAllOf(store.记录集3, name);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.records, (Rows{{"a"}, {"b"}, {"c"}, {"d"}}));
  EXPECT_EQ(store.记录集3.RecordCount(), 4);
}

// A table that cannot be read by the time its snapshot is due leaves the set not open, as a table
// that could not be read at the opening does.
TEST(RecordSetSnapshotTest, ATableGoneBeforeTheFirstUseLeavesTheSetNotOpen) {
  for (const bool read_all : {false, true}) {
    ScratchDir dir;
    const std::string path = dir.File("Data.mdb");
    ASSERT_TRUE(test::MakeStore(path, kSeedFinished));
    TaskStore store;
    store.OpenStore(path, std::string(kStorePassword), TaskStore::FinishedSnapshot::kAtFirstUse);
    EXPECT_TRUE(store.记录集3.IsOpen());
    SecondConnection other(path);
    ASSERT_TRUE(other.Execute("DROP TABLE 完成下载"));
    if (read_all) {
      const Field name[] = {Field::k文件名};
      EXPECT_FALSE(ReadAllOf(store.记录集3, name).ok);
      EXPECT_EQ(store.记录集3.RecordCount(), 0);
    } else {
      EXPECT_EQ(store.记录集3.RecordCount(), -1);
      EXPECT_FALSE(store.记录集3.IsOpen());
      EXPECT_EQ(store.记录集3.AddRecord(), 0);
    }
    EXPECT_EQ(store.记录集1.RecordCount(), 0);  // the others stay open
  }
}

TEST(RecordSetReadAllTest, ASetNotOpenReadsNothing) {
  RecordSet set;
  bool called = false;
  const Field name[] = {Field::k文件名};
  EXPECT_FALSE(set.ReadAllRecords(name, [&](std::span<const std::string_view>) { called = true; }));
  EXPECT_FALSE(called);
}

// The worker thread writes 记录集1 while the UI thread writes 记录集3 over the same connection: each
// record set must still know the row ids of its own new records.
TEST(RecordSetThreadTest, TwoRecordSetsOnOneConnectionFromTwoThreads) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  // Far apart row ids in the two tables, so that one set taking the other's new row id shows.
  ASSERT_TRUE(test::MakeStore(path, "INSERT INTO 下载记录 (rowid) VALUES (100000)"));
  TaskStore store;
  store.OpenStore(path, std::string(kStorePassword));
  store.记录集1.GoToRecord(0);
  store.记录集1.DeleteCurrentRecord();
  constexpr int kEach = 40;
  const auto fill = [](RecordSet& set, Field field, const std::string& prefix) {
    for (int i = 0; i < kEach; ++i) {
      if (set.AddRecord() != 1) return;
      set.WriteField(field, prefix + std::to_string(i));
      set.MoveNext();
    }
  };
  std::thread worker(fill, std::ref(store.记录集1), Field::k下载文件名, "task ");
  fill(store.记录集3, Field::k文件名, "done ");
  worker.join();

  for (auto [set, field, prefix] : {std::tuple{&store.记录集1, Field::k下载文件名, "task "},
                                    std::tuple{&store.记录集3, Field::k文件名, "done "}}) {
    ASSERT_EQ(set->RecordCount(), kEach);
    for (int i = 0; i < kEach; ++i) {
      set->GoToRecord(i);
      EXPECT_EQ(set->ReadText(field), prefix + std::to_string(i));
      // Rewriting through the set hits its own record, not one of the other table's row ids.
      set->WriteField(field, "x");
    }
    set->MoveFirst();
  }
  SecondConnection other(path);
  EXPECT_EQ(other.Read("下载记录", {"下载文件名"}), Rows(kEach, {"x"}));
  EXPECT_EQ(other.Read("完成下载", {"文件名"}), Rows(kEach, {"x"}));
}

}  // namespace
}  // namespace morvalin
