// The task store's record operations against plain SQLite statements on a keyed file with the same
// durability (synchronous=FULL, one transaction per save), in the same run:
//   create  - N new tasks, each AddRecord + four WriteField + RenumberPendingRecords, against one
//             INSERT per task (the least a durable save of each task costs);
//   remove  - removing the first task and renumbering the rest, against one UPDATE per record that
//             changes its number;
//   poll    - GoToRecord + two ReadText per task, against one SELECT per task.
// Usage: store_bench [TASKS]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/code_page.h"
#include "store/empty_store.h"
#include "store/task_store.h"
#include "testsupport/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using morvalin::Field;
using morvalin::Gbk;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Unlinks any earlier file so each run starts on an empty store freshly made by CreateEmptyStore.
std::string FreshStore(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  ::unlink(path.c_str());
  morvalin::CreateEmptyStore(path, std::string(morvalin::kStorePassword));
  return path;
}

// Seconds spent in each of the three phases of one run.
struct Times {
  double create = 0, remove = 0, poll = 0;
};

// The three phases run in order on one RecordSet: create adds `tasks` records, remove deletes
// record 0, poll reads back every record left.
Times RunStore(const std::string& path, int tasks) {
  Times t;
  morvalin::TaskStore store;
  store.OpenStore(path, std::string(morvalin::kStorePassword));
  morvalin::RecordSet& set = store.记录集1;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < tasks; ++i) {
    // Any AddRecord result other than 1 ends the whole benchmark with exit code 1.
    if (set.AddRecord() != 1) std::exit(1);
    set.WriteField(Field::k文件完整地址, "http://media.sitea.example/m/" + std::to_string(i) + ".mp3");
    // Text passes through Gbk here, while RunPlain binds the UTF-8 literals and converts only on
    // read.
    set.WriteField(Field::k下载文件名, Gbk("舞曲 ") + std::to_string(i) + ".mp3");
    set.WriteField(Field::k下载路径, Gbk("/home/u/DJ舞曲/"));
    set.WriteField(Field::k歌曲来源, "sitea.example");
    // Renumbering follows every add, so the create time includes one renumber per task.
    morvalin::RenumberPendingRecords(set);
  }
  t.create = SecondsSince(start);
  start = Clock::now();
  set.GoToRecord(0);
  set.DeleteCurrentRecord();
  morvalin::RenumberPendingRecords(set);
  t.remove = SecondsSince(start);
  start = Clock::now();
  std::size_t bytes = 0;
  // After the removal this reads tasks - 1 records.
  for (int i = 0; i < set.RecordCount(); ++i) {
    set.GoToRecord(i);
    bytes += set.ReadText(Field::k下载文件名).size() + set.ReadText(Field::k歌曲来源).size();
  }
  t.poll = SecondsSince(start);
  // A zero byte total means the reads returned nothing, and the run is abandoned instead of
  // reporting its time.
  if (bytes == 0) std::exit(1);
  return t;
}

// A failed statement ends the whole benchmark with exit code 1.
void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::exit(1);
}

Times RunPlain(const std::string& path, int tasks) {
  Times t;
  sqlite3* db = nullptr;
  // Opened read-write without create, so the file must already exist from FreshStore.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_key(db, morvalin::kStorePassword.data(), static_cast<int>(morvalin::kStorePassword.size()));
  // There is no BEGIN, so each INSERT and UPDATE below commits as its own transaction under FULL
  // sync.
  Exec(db, "PRAGMA synchronous=FULL");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO 下载记录 (文件完整地址, 下载文件名, 下载路径, 歌曲来源, 编号) VALUES (?1, ?2, ?3, ?4, ?5)",
      -1, &insert, nullptr);
  Clock::time_point start = Clock::now();
  for (int i = 0; i < tasks; ++i) {
    const std::string url = "http://media.sitea.example/m/" + std::to_string(i) + ".mp3";
    const std::string name = "舞曲 " + std::to_string(i) + ".mp3";
    sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, "/home/u/DJ舞曲/", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "sitea.example", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 5, i + 1);
    if (sqlite3_step(insert) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(insert);
  }
  t.create = SecondsSince(start);
  sqlite3_finalize(insert);
  start = Clock::now();
  // The lowest rowid is the first task inserted, whose 编号 is 1.
  Exec(db, "DELETE FROM 下载记录 WHERE rowid = (SELECT min(rowid) FROM 下载记录)");
  // Numbers shift down in ascending order, so number i is always free when i + 1 moves into it.
  // With tasks = 3: 2 becomes 1, then 3 becomes 2.
  for (int i = 1; i < tasks; ++i) {
    Exec(db, "UPDATE 下载记录 SET 编号 = " + std::to_string(i) + " WHERE 编号 = " + std::to_string(i + 1));
  }
  t.remove = SecondsSince(start);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT 下载文件名, 歌曲来源 FROM 下载记录 WHERE 编号 = ?1", -1, &select, nullptr);
  start = Clock::now();
  std::size_t bytes = 0;
  // After the removal the numbers run from 1 to tasks - 1, one SELECT each.
  for (int i = 1; i < tasks; ++i) {
    sqlite3_bind_int(select, 1, i);
    if (sqlite3_step(select) == SQLITE_ROW) {
      // The name is converted with Utf8ToGbk, mirroring the Gbk text on the store side, while the
      // source is counted as raw bytes.
      bytes += morvalin::Utf8ToGbk(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))).size() +
               static_cast<std::size_t>(sqlite3_column_bytes(select, 1));
    }
    sqlite3_reset(select);
  }
  t.poll = SecondsSince(start);
  sqlite3_finalize(select);
  sqlite3_close(db);
  if (bytes == 0) std::exit(1);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // At least 2 tasks, so the removal leaves a record to poll; a non-numeric argument gives 0 from
  // atoi and so becomes 2.
  const int tasks = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
  const morvalin::test::ScratchDir scratch("morvalin-store-bench");
  const std::string& dir = scratch.path();
  // An empty path means the scratch directory could not be made.
  if (dir.empty()) return 1;
  // Each side gets its own fresh file; plain SQLite runs first.
  const Times plain = RunPlain(FreshStore(dir, "plain.mdb"), tasks);
  const Times store = RunStore(FreshStore(dir, "store.mdb"), tasks);
  std::printf("tasks: %d\n", tasks);
  // A ratio above 1 means the store took longer than plain SQLite.
  std::printf("create: store %.3f s, plain SQLite %.3f s, ratio %.2fx\n", store.create, plain.create,
              store.create / plain.create);
  std::printf("remove first + renumber: store %.3f s, plain SQLite %.3f s, ratio %.2fx\n", store.remove,
              plain.remove, store.remove / plain.remove);
  std::printf("poll reads: store %.4f s, plain SQLite %.4f s, ratio %.2fx\n", store.poll, plain.poll,
              store.poll / plain.poll);
  return 0;
}
