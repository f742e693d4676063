/*
 * Puts an empty store at a path only where nothing exists yet. The whole schema, keyed with the
 * password, is first written to a temporary file beside the target. That file is then hard-linked
 * to the target name and unlinked, so the target name only ever appears with a finished file.
 * Last, the directory is synced so the new name is on disk.
 */
#include "store/empty_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/store_connection.h"
#include "store/store_schema.h"

namespace morvalin {
namespace {

std::string CreateTableSql(const TableSpec& table) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(table.name) + " (" + QuoteIdentifier(kRecordKeyColumn) +
                    " INTEGER PRIMARY KEY";
  // Base fields come before added ones, each TEXT unless its kind is integer; fields a (text) and
  // b (integer) give CREATE TABLE t (key INTEGER PRIMARY KEY, a TEXT, b INTEGER);
  for (std::span<const Field> fields : {table.fields, table.added_fields}) {
    for (const Field& field : fields) {
      sql +=
          ", " + QuoteIdentifier(field.Name()) + (field.Kind() == FieldKind::kInteger ? " INTEGER" : " TEXT");
    }
  }
  return sql + ");";
}

bool WriteStore(const std::string& path, const std::string& password) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed here too.
    sqlite3_close(db);
    return false;
  }
  bool ok =
      password.empty() || sqlite3_key(db, password.data(), static_cast<int>(password.size())) == SQLITE_OK;
  // All tables are created in one transaction, so a failing statement leaves none of them
  // committed.
  std::string sql = "BEGIN;";
  for (const TableSpec* table : StoreTables()) sql += CreateTableSql(*table);
  sql += "COMMIT;";
  ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  return sqlite3_close(db) == SQLITE_OK && ok;
}

void SyncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Examples: "a/b/Data.mdb" syncs "a/b", "/Data.mdb" syncs "/", and "Data.mdb" syncs ".".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

EmptyStoreResult CreateEmptyStore(const std::string& path, const std::string& password) {
  struct stat st {};
  if (path.empty()) return EmptyStoreResult::kFailed;
  if (::lstat(path.c_str(), &st) == 0) return EmptyStoreResult::kAlreadyThere;

  // The process id keeps concurrent creators from sharing a temporary file; a leftover from an
  // earlier run with the same id is removed first.
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (!WriteStore(temporary, password)) {
    ::unlink(temporary.c_str());
    return EmptyStoreResult::kFailed;
  }
  // link() never replaces an existing name, so a file that appeared meanwhile is kept.
  const int linked = ::link(temporary.c_str(), path.c_str());
  // errno is saved first because the unlink below may overwrite it.
  const int link_error = errno;
  ::unlink(temporary.c_str());
  // EEXIST means another file took the name after the lstat check.
  if (linked != 0) return link_error == EEXIST ? EmptyStoreResult::kAlreadyThere : EmptyStoreResult::kFailed;
  SyncDirectoryOf(path);
  return EmptyStoreResult::kCreated;
}

}  // namespace morvalin
