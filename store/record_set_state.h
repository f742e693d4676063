#pragma once
// What a record set holds: the table it is bound to, the table's columns, the snapshot of row ids in
// record order, the current position and the pending edit. Private to the store.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "store/store_connection.h"
#include "store/store_schema.h"
#include "store/task_store.h"

namespace morvalin {

// More records than this in one table is not a file the system wrote; the table is not opened.
inline constexpr std::size_t kMaxRecords = 1 << 20;
// A stored text longer than this many bytes reads as a failed read (empty text).
inline constexpr int kMaxTextBytes = 1 << 20;
// Records whose values a record set keeps at most; past it they are dropped and read again.
inline constexpr std::size_t kMaxLoadedRecords = 1 << 14;
// Records read in one statement when a record's values are needed: it and the ones after it in record
// order, which are read next when records are walked (restore, poll), one read transaction for all.
inline constexpr std::size_t kReadAheadRecords = 256;

// A result column's text (UTF-8), valid until the statement moves on; "" for NULL.
std::string_view ColumnText(sqlite3_stmt* stmt, int index);

// A field's value as it is stored: UTF-8 text or an integer.
using StoredValue = std::variant<std::string, std::int64_t>;

struct RecordSet::State {
  struct Column {
    std::string name;  // UTF-8
    FieldKind kind;
  };
  using Value = StoredValue;

  std::shared_ptr<StoreConnection> connection;
  std::string table;  // UTF-8
  std::vector<Column> columns;
  std::vector<std::int64_t> rows;  // row ids; while adding, the last entry is the unsaved new record
  std::size_t position = 0;        // == rows.size(): no current record
  bool current_deleted = false;    // the current record was deleted; the next move goes on from here
  bool adding = false;             // the current record is new and not yet saved
  std::vector<std::optional<Value>> pending;  // per column
  // Records' stored values by row id (per column, empty for NULL or an unreadable value), read a run
  // of records at a time rather than one statement per field. They hold only while the file's change
  // stamp is `loaded_stamp`: any commit, through this set or any other connection, changes it and so
  // drops them all. Saves, deletions and re-reads drop them as well. The stamp is read once per visit
  // of a record (the first read after a move), so all of a visit's reads come from one version of it.
  std::unordered_map<std::int64_t, std::vector<std::optional<Value>>> loaded;
  std::optional<StoreConnection::ChangeStamp> loaded_stamp;
  bool visit_checked = false;   // the stamp was read for the current visit
  std::string select_sql;       // reads every column of one record by row id
  std::string read_ahead_sql;   // reads row id and every column of the records in a row-id range
  std::optional<Value> unkept;  // a value read without being kept, for CurrentValue to refer to

  bool snapshot_due = false;  // the row ids are read at the first use (see Ready)

  bool IsOpen() const { return connection != nullptr; }
  // Open, with its snapshot read: a set bound without one reads it here, at its first use, and is
  // closed when it cannot. Takes the lock for that read itself, so callers call it before locking.
  bool Ready();
  bool HasCurrent() const { return IsOpen() && !current_deleted && position < rows.size(); }
  int ColumnIndex(std::string_view name) const;
  void ClearPending();
  void ForgetLoaded();
  // A move to another record (or to the same one again): its values are checked against the file's
  // change stamp at its first read.
  void NewVisit() { visit_checked = false; }
  // The current record's value of a field: the pending edit when there is one, else the stored
  // value. Empty when the field holds nothing (NULL, a new record's untouched field) or cannot be
  // read. Needs a current record. The reference holds until the next call on this state.
  const std::optional<Value>& CurrentValue(int column);
  // The columns' values of a result row, from result column `first` on.
  std::vector<std::optional<Value>> RowValues(sqlite3_stmt* row, int first) const;
  // Saves the pending edit or new record in one statement (one transaction). A failed save is
  // dropped: the record keeps its stored values, and a new record that could not be saved leaves the
  // snapshot.
  void Save();
  // Reads the table's row ids again; false when they cannot be read.
  bool Reload();
  // Binds the set to `table` on `connection`: reads the table's columns and its rows (or, without
  // `snapshot_now`, leaves the rows to its first use), and makes the first record current. The set
  // is left not open when the table is missing, lacks one of its fields or cannot be read.
  void Bind(std::shared_ptr<StoreConnection> connection, const TableSpec& table, bool snapshot_now = true);
  void Close();
};

}  // namespace morvalin
