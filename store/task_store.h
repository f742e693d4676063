#pragma once
// The task store: an SQLCipher database file beside the program with three tables, read and written
// through record sets that behave like the static, optimistic record sets the system was designed on.
//
//   记录集1 -> table 下载记录 (pending tasks: 文件完整地址, 下载文件名, 下载路径, 歌曲来源 text; 编号 int)
//   记录集2 -> table 设置记录 (settings: 下载速度, 下载路径 text; 自动下载 int)
//   记录集3 -> table 完成下载 (finished: 文件名, 完成时间, 歌曲来源, 下载目录 text)
//
// Contract:
// - Record order is insertion order. A record set is a snapshot with a current record.
// - Writes are a pending edit of the current record, saved (one transaction) by the next move.
//   AddRecord returns 1 and makes a new pending record current, saved by the next move.
//   DeleteCurrentRecord saves at once; DeleteAllRecords empties the table and re-reads.
// - Moving past the last record leaves no current record.
// - Texts are code-page-936 byte strings for the caller and UTF-8 in the file. Fields are named by the
//   Field constants of store_schema.h (UTF-8 names in the source, not system texts).
// - Nothing throws and nothing shows a message. A record set that is not open: RecordCount -1, reads
//   empty, ReadInt leaves its variable, AddRecord not 1, writes, moves and deletions do nothing.
// - GoToRecord outside 0..RecordCount-1 leaves no current record (it never keeps the old one).
// - After DeleteCurrentRecord there is no current record; the next MoveNext goes on to the record
//   that followed the deleted one.
// - A save that fails (full disk, write-protected file) is dropped without a message: the record keeps
//   what was saved before, and a new record that could not be saved leaves the record set. On a
//   write-protected file AddRecord returns 0 at once.
// - A field the table lacks makes that one read or write fail. A text that is not a whole 32-bit
//   number written to an integer field is not written; ReadInt converts a text field holding one.
// - A record set is used from one thread at a time (the caller serialises); the three may be used
//   from different threads, as they share the one connection under a lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "store/store_schema.h"
#include "store/store_write.h"

namespace morvalin {

class StoreConnection;  // one SQLCipher connection (数据库连接1)

class RecordSet {
 public:
  RecordSet();
  ~RecordSet();
  RecordSet(const RecordSet&) = delete;
  RecordSet& operator=(const RecordSet&) = delete;

  bool IsOpen() const;
  int RecordCount();
  void GoToRecord(int n);  // 0-based
  void MoveFirst();
  void MoveNext();
  std::string ReadText(Field field);
  void ReadInt(Field field, std::int32_t& value);
  void WriteField(Field field, std::string_view text);
  void WriteField(Field field, std::int32_t value);
  int AddRecord();
  void DeleteCurrentRecord();
  void DeleteAllRecords();

  // Each record's texts of `fields`, as ReadText gives them, in the order of `fields`.
  using RecordTexts = std::function<void(std::span<const std::string_view> texts)>;
  // Reads `fields` of every record in record order with one statement (one read of the table, rather
  // than a move and a read per record) and hands each record's texts to `record`, which must not use
  // the store. Saves a pending edit or new record first, as a move does. The snapshot is read again
  // with the records: afterwards it holds the records handed over, in that order, and the first is
  // current. False when the set is not open or the read failed part way (the snapshot then holds the
  // records handed over before the failure).
  bool ReadAllRecords(std::span<const Field> fields, const RecordTexts& record);

 private:
  friend class TaskStore;
  friend class StoreTransaction;
  friend void RenumberPendingRecords(RecordSet& 记录集1);

  struct State;
  std::unique_ptr<State> state_;
};

class TaskStore {
 public:
  TaskStore();
  ~TaskStore();
  TaskStore(const TaskStore&) = delete;
  TaskStore& operator=(const TaskStore&) = delete;

  // Connects to `path` keyed with `password` and opens the three tables. A missing file, a wrong
  // password or a damaged file (one that fails SQLite's quick check) leaves all three not open; a
  // missing table, or a table lacking one of its fields, leaves that record set not open. Each record
  // set starts on its first record. The store never creates the file.
  //
  // 记录集3 takes its snapshot now, as the others do, or with kAtFirstUse at its first use: its table
  // (tens of thousands of finished records) then costs the opening nothing beyond the file's check,
  // and a first use that is ReadAllRecords reads the records once, for the snapshot and the caller
  // alike. Until that first use the set counts as open; when its snapshot cannot be read then, it is
  // left not open.
  enum class FinishedSnapshot { kAtOpen, kAtFirstUse };
  void OpenStore(const std::string& path, const std::string& password,
                 FinishedSnapshot finished = FinishedSnapshot::kAtOpen);

  // Another program holding the file makes a write (or a read) wait a little, then give up. This is
  // true when one gave up since the last TakeBusy, which clears it. While it holds, the store does not
  // wait again: a caller clears it where a new pass over the store begins (a poll, a command), so that
  // the pass waits for a busy file once at most.
  bool TakeBusy();
  bool Busy() const;
  // Whether the store can be written now, found by a write that is rolled back: kSaved, or why not.
  // kNotOpen without an open 下载记录.
  StoreWrite ProbeWrite();

  RecordSet 记录集1;  // 下载记录
  RecordSet 记录集2;  // 设置记录
  RecordSet 记录集3;  // 完成下载

 private:
  std::shared_ptr<StoreConnection> connection_;
};

// The store password the delivered file is keyed with.
inline constexpr std::string_view kStorePassword = "vortigand";

// Rewrites 编号 of every 下载记录 record to 1..n in record order (starts with MoveFirst, which also
// saves a pending edit or new record). The numbers are saved in one transaction: one durable commit
// however many records change, and after a failure or a kill either all of them or none.
void RenumberPendingRecords(RecordSet& 记录集1);

// Deletes the records of 下载记录 at `positions` (ascending, each once, as they stand before any of them
// goes; GoToRecord, DeleteCurrentRecord) and renumbers the rest once after the last deletion: many
// tasks leaving at once cost one renumbering, not one each. False as soon as a deletion did not take (those
// before it stay deleted: a caller that needs all or none runs it inside a transaction); nothing is
// renumbered then.
bool DeletePendingRecordsAt(RecordSet& 记录集1, std::span<const int> positions);

}  // namespace morvalin
