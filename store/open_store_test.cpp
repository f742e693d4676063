// Opening the store: a good file opens all three record sets; every kind of bad file leaves them not
// open, gives exactly the not-open results and leaves the file's bytes as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/code_page.h"
#include "store/store_test_support.h"
#include "store/task_store.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

using test::ReadFileBytes;
using test::ScratchDir;
using test::SecondConnection;
using test::WriteFileBytes;

const std::string kPassword(kStorePassword);

// A store with records in every table, large enough to span many pages.
void MakePopulatedStore(const std::string& path) {
  // The 300 finished records each hold a "NNN-" prefix plus 200 hex digits of a 100-byte zero
  // blob, about 61 KB in all, which spreads the table over many pages; the three-digit prefix
  // makes the first record read "001-".
  ASSERT_TRUE(test::MakeStore(
      path,
      "INSERT INTO 下载记录 (文件完整地址, 下载文件名, 编号) VALUES ('http://m/a.mp3', 'a', 1), "
      "('http://m/b.mp3', 'b', 2);"
      "INSERT INTO 设置记录 (下载速度, 下载路径, 自动下载) VALUES ('9999', '/dj/', 1);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "INSERT INTO 完成下载 (文件名) SELECT printf('%03d-', i) || hex(zeroblob(100)) FROM n;"));
}

// Every operation on a set that is not open gives the not-open result and changes nothing.
void ExpectNotOpenResults(RecordSet& set) {
  // Every call is actually made, not only the checks, so the closing count of -1 shows that none
  // of them opened the set or added a record.
  EXPECT_FALSE(set.IsOpen());
  EXPECT_EQ(set.RecordCount(), -1);
  set.GoToRecord(0);
  set.MoveFirst();
  EXPECT_EQ(set.ReadText(Field::k文件名), "");
  // 42 is a marker: ReadInt must leave the caller's value as it found it.
  std::int32_t value = 42;
  set.ReadInt(Field::k自动下载, value);
  EXPECT_EQ(value, 42);
  EXPECT_NE(set.AddRecord(), 1);
  set.WriteField(Field::k文件名, Gbk("x"));
  set.WriteField(Field::k编号, static_cast<std::int32_t>(1));
  set.MoveNext();
  set.DeleteCurrentRecord();
  set.DeleteAllRecords();
  RenumberPendingRecords(set);
  EXPECT_EQ(set.RecordCount(), -1);
}

// No GoToRecord comes first, so the reads show an opened set starts on record 0; the counts 2, 1
// and 300 match MakePopulatedStore's inserts.
TEST(OpenStoreTest, GoodFileOpensAllThreeRecordSetsOnTheFirstRecord) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  MakePopulatedStore(path);
  TaskStore store;
  store.OpenStore(path, kPassword);
  EXPECT_EQ(store.记录集1.RecordCount(), 2);
  EXPECT_EQ(store.记录集2.RecordCount(), 1);
  EXPECT_EQ(store.记录集3.RecordCount(), 300);
  EXPECT_EQ(store.记录集1.ReadText(Field::k下载文件名), "a");
  EXPECT_EQ(store.记录集3.ReadText(Field::k文件名).substr(0, 4), "001-");
  std::int32_t automatic = 0;
  store.记录集2.ReadInt(Field::k自动下载, automatic);
  EXPECT_EQ(automatic, 1);
}

// name also becomes each parameterized test's name through INSTANTIATE_TEST_SUITE_P below;
// password defaults to the right one, so only the two password cases change it.
struct BadFile {
  const char* name;
  // Turns the good store's bytes into the bad file; nullopt removes the file.
  std::function<std::optional<std::string>(const std::string& good)> make;
  std::string password = kPassword;
};

// googletest prints a case by this name in failure messages instead of dumping the struct's bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// XORs up to 16 bytes from at with a nonzero mask, so each byte touched changes; at size-200 it
// changes bytes size-200 through size-185, and positions past the end are skipped.
std::string Damaged(std::string bytes, std::size_t at) {
  for (std::size_t i = at; i < at + 16 && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  return bytes;
}

// Each case starts from the same populated store's bytes and differs only in where they are cut or
// changed: the first 1024 bytes kept, half kept, 300 bytes dropped from the end, or 16 bytes
// changed at the start, just past the middle, or 200 bytes before the end.
const BadFile kBadFiles[] = {
    {"MissingFile", [](const std::string&) { return std::nullopt; }},
    {"WrongPassword", [](const std::string& good) { return good; }, "vortigane"},
    {"NoPasswordForAKeyedFile", [](const std::string& good) { return good; }, ""},
    {"NotADatabase", [](const std::string&) { return std::string(8192, 'x'); }},
    {"EmptyFile", [](const std::string&) { return std::string(); }},
    {"TruncatedToHalf", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
    {"TruncatedToTheFirstPage", [](const std::string& good) { return good.substr(0, 1024); }},
    {"CutInsideAPage", [](const std::string& good) { return good.substr(0, good.size() - 300); }},
    {"DamagedFirstPage", [](const std::string& good) { return Damaged(good, 0); }},
    {"DamagedPageInTheMiddle", [](const std::string& good) { return Damaged(good, good.size() / 2 + 100); }},
    {"DamagedLastPage", [](const std::string& good) { return Damaged(good, good.size() - 200); }},
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

// The bytes are written only when make returns some; then the file must read back byte for byte
// the same after the open, and for MissingFile no file may appear at all.
TEST_P(BadFileTest, LeavesEveryRecordSetNotOpenAndTheFileUntouched) {
  ScratchDir dir;
  const std::string good_path = dir.File("good.mdb");
  MakePopulatedStore(good_path);
  const std::string path = dir.File("Data.mdb");
  const std::optional<std::string> bytes = GetParam().make(ReadFileBytes(good_path));
  if (bytes) WriteFileBytes(path, *bytes);

  TaskStore store;
  store.OpenStore(path, GetParam().password);
  ExpectNotOpenResults(store.记录集1);
  ExpectNotOpenResults(store.记录集2);
  ExpectNotOpenResults(store.记录集3);
  if (bytes) {
    EXPECT_EQ(ReadFileBytes(path), *bytes);
  } else {
    EXPECT_FALSE(std::filesystem::exists(path)) << "the store must never create its file";
  }
}

// The lambda names each test after its case, such as
// Files/BadFileTest.LeavesEveryRecordSetNotOpenAndTheFileUntouched/MissingFile.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                           return std::string(info.param.name);
                         });

// Passing the scratch directory itself as the path must leave the sets not open, just as a bad
// file does.
TEST(OpenStoreTest, DirectoryInPlaceOfTheFileIsNotOpened) {
  ScratchDir dir;
  TaskStore store;
  store.OpenStore(dir.path(), kPassword);
  ExpectNotOpenResults(store.记录集1);
}

// open1, open2 and open3 are the IsOpen results expected of 记录集1, 记录集2 and 记录集3 after the change.
struct SchemaChange {
  const char* name;
  const char* sql;
  bool open1, open2, open3;
};

void PrintTo(const SchemaChange& c, std::ostream* os) { *os << c.name; }

// In each of the first three cases one table is changed and only one set is expected to stay
// closed; the last case shows that an extra column and a missing id key column do not keep a set
// from opening.
const SchemaChange kSchemaChanges[] = {
    {"SettingsTableMissing", "DROP TABLE 设置记录", true, false, true},
    {"FinishedTableLacksAField",
     "DROP TABLE 完成下载; CREATE TABLE 完成下载 (id INTEGER PRIMARY KEY, 文件名 TEXT, 完成时间 TEXT, "
     "歌曲来源 TEXT)",
     true, true, false},
    {"PendingTableIsAView",
     "DROP TABLE 下载记录; CREATE VIEW 下载记录 AS SELECT 1 AS 文件完整地址, 1 AS 下载文件名, 1 AS 下载路径, "
     "1 AS 歌曲来源, 1 AS 编号",
     false, true, true},
    {"ExtraFieldsAndNoKeyColumnStillOpen",
     "DROP TABLE 设置记录; CREATE TABLE 设置记录 (下载速度 TEXT, 下载路径 TEXT, 自动下载 INTEGER, 备注 TEXT)",
     true, true, true},
};

class SchemaChangeTest : public ::testing::TestWithParam<SchemaChange> {};

// The change is made through a separate connection whose scope ends before the store is opened.
TEST_P(SchemaChangeTest, OnlyTheTablesWithAllTheirFieldsOpen) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  MakePopulatedStore(path);
  {
    SecondConnection other(path);
    ASSERT_TRUE(other.Execute(GetParam().sql));
  }
  TaskStore store;
  store.OpenStore(path, kPassword);
  EXPECT_EQ(store.记录集1.IsOpen(), GetParam().open1);
  EXPECT_EQ(store.记录集2.IsOpen(), GetParam().open2);
  EXPECT_EQ(store.记录集3.IsOpen(), GetParam().open3);
  for (RecordSet* set : {&store.记录集1, &store.记录集2, &store.记录集3}) {
    if (!set->IsOpen()) ExpectNotOpenResults(*set);
  }
  // The sets that did open work as usual.
  if (store.记录集2.IsOpen()) {
    // MoveNext saves the added record; reading through a fresh second connection checks that it
    // reached the file as the table's last row.
    ASSERT_EQ(store.记录集2.AddRecord(), 1);
    store.记录集2.WriteField(Field::k下载速度, Gbk("400"));
    store.记录集2.MoveNext();
    SecondConnection other(path);
    EXPECT_EQ(other.Read("设置记录", {"下载速度"}).back(), std::vector<std::string>{"400"});
  }
}

INSTANTIATE_TEST_SUITE_P(Schemas, SchemaChangeTest, ::testing::ValuesIn(kSchemaChanges),
                         [](const ::testing::TestParamInfo<SchemaChange>& info) {
                           return std::string(info.param.name);
                         });

// A store made before the play page was kept: its pending table gains the field as a nullable column
// on open (the records keep theirs, and code that knows only the older fields reads it as before), and
// the field then reads and writes like the others.
TEST(OpenStoreTest, AnOlderStoreGainsThePlayPageField) {
  // 下载记录 is rebuilt without 播放地址 and given one record; the store is then opened, written and
  // closed inside the inner scope, so the second connection below reads what was saved.
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  MakePopulatedStore(path);
  {
    SecondConnection other(path);
    ASSERT_TRUE(
        other.Execute("DROP TABLE 下载记录; CREATE TABLE 下载记录 (id INTEGER PRIMARY KEY, 文件完整地址 "
                      "TEXT, 下载文件名 TEXT, "
                      "下载路径 TEXT, 歌曲来源 TEXT, 编号 INTEGER); INSERT INTO 下载记录 (下载文件名, 编号) "
                      "VALUES ('old', 1)"));
  }
  {
    TaskStore store;
    store.OpenStore(path, kPassword);
    ASSERT_TRUE(store.记录集1.IsOpen());
    ASSERT_EQ(store.记录集1.RecordCount(), 1);
    store.记录集1.GoToRecord(0);
    EXPECT_EQ(store.记录集1.ReadText(Field::k下载文件名), "old");
    // The added column holds NULL for the old record, which ReadText gives as an empty string.
    EXPECT_EQ(store.记录集1.ReadText(Field::k播放地址), "");
    store.记录集1.WriteField(Field::k播放地址, "http://www.sitea.example/play/1.html");
    // MoveNext saves the written play page before the store closes.
    store.记录集1.MoveNext();
  }
  SecondConnection other(path);
  EXPECT_EQ(other.Read("下载记录", {"下载文件名", "编号", "播放地址"}),
            (std::vector<std::vector<std::string>>{{"old", "1", "http://www.sitea.example/play/1.html"}}));
  // Opened again, nothing more is added.
  TaskStore again;
  // A second open must find the column already in place and keep the saved value, adding nothing.
  again.OpenStore(path, kPassword);
  again.记录集1.GoToRecord(0);
  EXPECT_EQ(again.记录集1.ReadText(Field::k播放地址), "http://www.sitea.example/play/1.html");
}

// A write-protected file opens for reading (the saved state can still be restored), refuses new
// records, and no write reaches it.
TEST(OpenStoreTest, ReadOnlyFileReadsButTakesNoWrite) {
  ScratchDir dir;
  const std::string path = dir.File("Data.mdb");
  MakePopulatedStore(path);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const std::string before = ReadFileBytes(path);

  // Runs in a child so that dropping root there leaves the test process's user unchanged.
  const std::string result = test::RunInChild([&]() -> std::string {
    // Root writes through any file mode; run as an ordinary user for this.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "skip";
    TaskStore store;
    store.OpenStore(path, kPassword);
    RecordSet& set = store.记录集1;
    std::string out = "count=" + std::to_string(set.RecordCount());
    out += " name=" + set.ReadText(Field::k下载文件名);
    out += " add=" + std::to_string(set.AddRecord());
    set.GoToRecord(0);
    set.WriteField(Field::k下载文件名, Gbk("changed"));
    set.MoveNext();
    set.GoToRecord(1);
    set.DeleteCurrentRecord();
    store.记录集3.DeleteAllRecords();
    out += " after=" + std::to_string(set.RecordCount()) + "," + std::to_string(store.记录集3.RecordCount());
    set.GoToRecord(0);
    out += " name=" + set.ReadText(Field::k下载文件名);
    return out;
  });
  if (result == "skip") GTEST_SKIP() << "cannot drop root to make the file read-only";
  // add=0 shows AddRecord refusing; after=2,300 and the unchanged name show the write, the delete
  // and the delete-all all had no effect, and the byte comparison confirms nothing reached the
  // file.
  EXPECT_EQ(result, "count=2 name=a add=0 after=2,300 name=a");
  EXPECT_EQ(ReadFileBytes(path), before);
}

}  // namespace
}  // namespace morvalin
