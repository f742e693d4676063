/*
 * Builds store files for the scale benchmark and times bare SQL against them. WriteScaleStore
 * deletes any old file, has CreateEmptyStore make a fresh one, then reopens and keys it and writes
 * the settings, pending tasks and made-up finished rows in one transaction. It does the inserts
 * through Insert, which binds in a chain and resets after each step so one prepared statement
 * serves every row. CountFinished, TimeBareRead and TimeBareClear each open and key the file on
 * their own and close it before returning.
 */
#include "bench/scale/scale_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>

#include "store/empty_store.h"
#include "store/task_store.h"

namespace morvalin::bench {

namespace {

// One prepared statement, finalized with the object.
class Insert {
 public:
  Insert(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Insert() { sqlite3_finalize(stmt_); }
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string such as the result of a
  // concatenation may be destroyed right after binding.
  Insert& Text(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Insert& Int(int index, int value) {
    sqlite3_bind_int(stmt_, index, value);
    return *this;
  }
  // The reset lets the next row rebind and step the same statement; only SQLITE_DONE, a completed
  // insert, counts as success.
  bool Run() {
    const bool done = sqlite3_step(stmt_) == SQLITE_DONE;
    sqlite3_reset(stmt_);
    return done;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

bool WriteScaleStore(const std::string& path, const std::optional<StoredSettings>& settings,
                     const std::vector<StoredTask>& pending, int finished_rows) {
  ::unlink(path.c_str());
  // Nothing is written unless a new store was created; it is created and reopened with the same
  // kStorePassword.
  if (CreateEmptyStore(path, std::string(kStorePassword)) != EmptyStoreResult::kCreated) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  // The key must be applied before the first statement, because the file was created with that
  // password.
  sqlite3_key(db, kStorePassword.data(), static_cast<int>(kStorePassword.size()));
  // From here `ok` is chained with &&, so after the first failure no further insert runs.
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  {
    Insert setting(db, "INSERT INTO 设置记录 (下载速度, 下载路径, 自动下载) VALUES (?, ?, ?)");
    if (settings) {
      // The settings record takes its download path from the first pending task, or "/tmp/" when
      // there are none.
      const std::string directory = pending.empty() ? std::string("/tmp/") : pending.front().directory;
      ok = ok &&
           setting.Text(1, settings->speed).Text(2, directory).Int(3, settings->auto_start ? 1 : 0).Run();
    }
    Insert task(
        db,
        "INSERT INTO 下载记录 (文件完整地址, 下载文件名, 下载路径, 歌曲来源, 编号) VALUES (?, ?, ?, ?, ?)");
    // 编号 numbers the tasks from 1 in the order given, e.g. the third task gets 3.
    for (std::size_t i = 0; i < pending.size(); ++i) {
      ok = ok && task.Text(1, pending[i].url)
                     .Text(2, pending[i].name)
                     .Text(3, pending[i].directory)
                     .Text(4, "sitea.example")
                     .Int(5, static_cast<int>(i) + 1)
                     .Run();
    }
    Insert finished(db, "INSERT INTO 完成下载 (文件名, 完成时间, 歌曲来源, 下载目录) VALUES (?, ?, ?, ?)");
    for (int i = 0; i < finished_rows; ++i) {
      ok = ok && finished.Text(1, "夜店串烧 Vol." + std::to_string(i) + ".mp3")
                     .Text(2, "2016年5月12日7时34分10秒")
                     .Text(3, "sited.example")
                     .Text(4, "/home/dj/DJ舞曲/")
                     .Run();
    }
  }
  // The Insert statements were finalized when the block above closed. COMMIT runs only if every
  // step succeeded, and the result is true only when both the writes and the COMMIT succeeded.
  ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  sqlite3_close(db);
  return ok;
}

int CountFinished(const std::string& path) {
  sqlite3* db = nullptr;
  // Stays -1 when the open fails or the count query yields no row.
  int count = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_key(db, kStorePassword.data(), static_cast<int>(kStorePassword.size()));
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM 完成下载", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  // Closed even when the open failed, since sqlite3_open can still hand back a handle then.
  sqlite3_close(db);
  return count;
}

double TimeBareRead(const std::string& path) {
  // The clock starts before opening, so the time includes opening and keying the file.
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_key(db, kStorePassword.data(), static_cast<int>(kStorePassword.size()));
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT 文件名, 完成时间, 歌曲来源, 下载目录 FROM 完成下载 ORDER BY rowid", -1,
                     &stmt, nullptr);
  std::size_t bytes = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // Summing the byte length of all four columns makes every value be fetched, not only stepped
    // over.
    for (int i = 0; i < 4; ++i) bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // An empty table (bytes == 0) or a loop that ended on an error rather than SQLITE_DONE gives -1.
  return rc == SQLITE_DONE && bytes > 0 ? ms : -1;
}

double TimeBareClear(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_key(db, kStorePassword.data(), static_cast<int>(kStorePassword.size()));
  // Durability is set before the clock starts, so only the DELETE itself is timed.
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  const auto start = std::chrono::steady_clock::now();
  const bool done = sqlite3_exec(db, "DELETE FROM 完成下载", nullptr, nullptr, nullptr) == SQLITE_OK;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  sqlite3_close(db);
  return done ? ms : -1;
}

}  // namespace morvalin::bench
