#include "store/store_connection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace morvalin {
namespace {

// The stamp's place in the file: offset 24 holds the file change counter, which every commit
// rewrites; the file is encrypted from byte 16 on, so these bytes change with any rewrite of the
// first page.
constexpr std::size_t kStampOffset = 24;
// The most memory the connection keeps decrypted pages in (SQLite's default is 2 MiB).
constexpr int kCacheKilobytes = 16 * 1024;
// The cache the check runs with, in pages: enough for the deepest tree's path.
constexpr int kCheckCachePages = 64;
// What is mapped of the file: its first page, whatever the page size.
constexpr std::size_t kHeadBytes = 4096;

// How long a statement waits for a lock held by another connection to the same file. The store is
// written on the UI thread: a longer wait would freeze the window, and what cannot be written now is
// tried again (a poll) or reported (a setting) by the caller.
constexpr std::chrono::milliseconds kBusyWait(100);
// How long the opening waits for a lock held by another connection.
constexpr int kOpeningBusyTimeoutMs = 5000;
// The step of that wait: short against it, long enough not to spin.
constexpr std::chrono::milliseconds kBusyStep(5);
// More distinct statements than the record sets ever build; past it statements are prepared per use.
constexpr std::size_t kMaxCachedStatements = 128;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the schema: the first read that needs the key, so a wrong key or a file that is not a
// database fails here.
bool SchemaReadable(sqlite3* db) {
  Statement stmt(db, "SELECT count(*) FROM sqlite_master");
  return stmt.Ok() && stmt.Step() == SQLITE_ROW;
}

// Walks every page once; SQLCipher checks each page's authentication code on the way.
bool PassesQuickCheck(sqlite3* db) {
  Statement stmt(db, "PRAGMA quick_check(1)");
  if (!stmt.Ok() || stmt.Step() != SQLITE_ROW) return false;
  const unsigned char* text = sqlite3_column_text(stmt.Get(), 0);
  return text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "ok";
}

// The first page of the file at `path`, mapped shared and read-only; null when the file is too short
// to hold the stamp or cannot be mapped. The mapping outlives the descriptor, which is closed here.
const unsigned char* MapHead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* head = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= kStampOffset + 16) {
    head = ::mmap(nullptr, kHeadBytes, PROT_READ, MAP_SHARED, fd, 0);
  }
  ::close(fd);
  return head == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(head);
}

// The compiled statement, or nullptr when `sql` does not compile (or is empty).
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

}  // namespace

std::shared_ptr<StoreConnection> StoreConnection::Open(const std::string& path, const std::string& password) {
  if (path.empty() || !IsRegularFile(path)) return nullptr;
  const unsigned char* head = MapHead(path);
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, never a new empty database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    if (head != nullptr) ::munmap(const_cast<unsigned char*>(head), kHeadBytes);
    return nullptr;
  }
  std::shared_ptr<StoreConnection> connection(new StoreConnection(db, head));
  if (!password.empty() && sqlite3_key(db, password.data(), static_cast<int>(password.size())) != SQLITE_OK) {
    return nullptr;
  }
  // Opening comes before the window: it may wait as long for another program's lock as the start
  // can afford, where every later statement waits kBusyWait at most.
  sqlite3_busy_timeout(db, kOpeningBusyTimeoutMs);
  if (!SchemaReadable(db)) return nullptr;
  // The check reads every page once, through a cache of a few pages: keeping them all would take new
  // memory for each, whose page faults cost about as much as decrypting the page again, and the
  // opening waits for it, where the large table is read after the window is up. Then room for the
  // decrypted pages of a large store, so that its records, once read, are not decrypted anew
  // (clearing the finished list walks them all).
  connection->Execute("PRAGMA cache_size = " + std::to_string(kCheckCachePages));
  if (!PassesQuickCheck(db)) return nullptr;
  connection->Execute("PRAGMA cache_size = -" + std::to_string(kCacheKilobytes));
  sqlite3_busy_handler(db, &StoreConnection::WaitWhileBusy, connection.get());
  // Each saved record reaches the disk before the save returns.
  connection->Execute("PRAGMA synchronous=FULL");
  return connection;
}

StoreConnection::~StoreConnection() {
  // sqlite3_close refuses to close while any statement is still prepared.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
  if (head_ != nullptr) ::munmap(const_cast<unsigned char*>(head_), kHeadBytes);
}

bool StoreConnection::IsReadOnly() const { return sqlite3_db_readonly(db_, "main") != 0; }

bool StoreConnection::Execute(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  NoteFailure(sqlite3_extended_errcode(db_));
  return false;
}

void StoreConnection::NoteFailure(int sqlite_code) {
  // SQLite calls only ENOSPC a full disk; a full quota or a file size limit is one to the user as well.
  if ((sqlite_code & 0xff) == SQLITE_IOERR &&
      (sqlite3_system_errno(db_) == EDQUOT || sqlite3_system_errno(db_) == EFBIG)) {
    sqlite_code = SQLITE_FULL;
  }
  last_failure_ = sqlite_code;
}

int StoreConnection::WaitWhileBusy(void* self, int count) {
  auto& connection = *static_cast<StoreConnection*>(self);
  if (connection.gave_up_.load()) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) connection.wait_start_ = now;
  const auto waited = now - connection.wait_start_;
  if (waited >= kBusyWait) {
    connection.gave_up_.store(true);
    return 0;
  }
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kBusyStep, kBusyWait - waited));
  return 1;
}

StoreWrite StoreConnection::ProbeWrite() {
  if (IsReadOnly()) return StoreWrite::kReadOnly;
  // Inside a transaction the file is being written already.
  if (sqlite3_get_autocommit(db_) == 0) return StoreWrite::kSaved;
  if (!Execute("BEGIN IMMEDIATE")) return WriteOutcomeOf(last_failure_);
  // A new table changes page 1, whose old content goes into the journal at once: a folder that takes
  // no journal or a full disk fails here. It is rolled back, never committed.
  const bool wrote = Execute("CREATE TABLE \"morvalin write probe\" (x)");
  const int failure = last_failure_;
  if (sqlite3_get_autocommit(db_) == 0) Execute("ROLLBACK");
  return wrote ? StoreWrite::kSaved : WriteOutcomeOf(failure);
}

StoreWrite WriteOutcomeOf(int sqlite_code) {
  switch (sqlite_code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return StoreWrite::kSaved;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StoreWrite::kBusy;
    case SQLITE_FULL:
      return StoreWrite::kFull;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return StoreWrite::kReadOnly;
    default:
      return StoreWrite::kFailed;
  }
}

std::optional<StoreConnection::ChangeStamp> StoreConnection::ReadChangeStamp() {
  ChangeStamp stamp{};
  if (head_ != nullptr) {
    std::memcpy(stamp.data(), head_ + kStampOffset, stamp.size());
    return stamp;
  }
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    return std::nullopt;
  }
  if (file->pMethods->xRead(file, stamp.data(), static_cast<int>(stamp.size()),
                            static_cast<sqlite3_int64>(kStampOffset)) != SQLITE_OK) {
    return std::nullopt;
  }
  return stamp;
}

sqlite3_stmt* StoreConnection::CachedStatement(const std::string& sql) {
  if (const auto found = statements_.find(sql); found != statements_.end()) return found->second;
  if (statements_.size() >= kMaxCachedStatements) return nullptr;
  sqlite3_stmt* stmt = Prepare(db_, sql);
  if (stmt != nullptr) statements_.emplace(sql, stmt);
  return stmt;
}

Statement::Statement(StoreConnection& connection, const std::string& sql)
    : stmt_(connection.CachedStatement(sql)), cached_(stmt_ != nullptr) {
  if (!cached_) stmt_ = Prepare(connection.Handle(), sql);
}

Statement::Statement(sqlite3* db, const std::string& sql) : stmt_(Prepare(db, sql)) {}

Statement::~Statement() {
  if (!cached_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // A statement left mid-result would hold its read transaction, and with it a lock other
  // connections' writes wait on; its bound texts are not kept either.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::BindText(int index, std::string_view utf8) {
  return sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

bool Statement::BindInt(int index, std::int64_t value) {
  return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool Statement::BindNull(int index) { return sqlite3_bind_null(stmt_, index) == SQLITE_OK; }

int Statement::Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace morvalin
