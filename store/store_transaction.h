#pragma once
// Saving a group of records at the cost of one durable write, and as one change.
//
// A record set saves every new record and every edit in a transaction of its own, and each one waits
// for the disk (synchronous=FULL), some 5-10 ms. A StoreTransaction gathers every save made on the
// store's connection while it is open into one transaction, committed (and so on disk) by Commit or by
// the end of the scope. Until then nothing of the group is in the file: a process killed before the
// commit keeps none of it, one killed after keeps all of it.
//
// Only the one or two record sets it was given should be written while the transaction is open: when
// the commit fails they are the ones read again. UI thread only, like the record sets; not copied.
#include <functional>
#include <memory>
#include <mutex>

#include "store/store_write.h"

namespace morvalin {

class RecordSet;
class StoreConnection;

class StoreTransaction {
 public:
  // Opens a write transaction on the connection of `records` (and `also`, which must share it: two
  // tables of one store). Does nothing (each save then stays a transaction of its own) when the set is
  // not open, when the transaction cannot be opened (a write-protected file, another program writing
  // for longer than a write waits), or when a transaction is open there already: the outer one
  // commits the group. Opening() tells which.
  explicit StoreTransaction(RecordSet& records, RecordSet* also = nullptr);
  // Commits what is still open.
  ~StoreTransaction();
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  // True while this scope holds an open transaction.
  bool Active() const { return connection_ != nullptr; }
  // kSaved when this scope or an outer one holds a transaction, so that the group is saved as one;
  // otherwise why not: kNotOpen, kBusy, kReadOnly, kFull or kFailed.
  StoreWrite Opening() const { return opening_; }
  // True while the transaction of this scope is still open in the file. A save that fails inside it
  // (a full disk, say) may have rolled it back already, and whatever is written after that would be
  // saved on its own: a caller that needs the group whole checks this after each save.
  bool Intact() const;

  // Saves the pending edit or new record of the sets, then commits. True when the group is on disk,
  // or when this scope held no transaction. When the commit fails (full disk, a reader holding the
  // file) nothing of the group is kept and the sets are read again from the file, so their new
  // records leave them and deleted ones come back, as a single save that failed leaves a set.
  bool Commit();
  // Rolls the group back and reads the sets again, as a failed Commit does; for a caller that finds a
  // save of the group failed. When this scope holds no transaction (an outer one does) nothing is rolled
  // back here and Outcome() is kFailed.
  void Abandon();
  // What the last Commit or Abandon came to: kSaved after a commit (or with nothing to commit), the
  // reason of the failure otherwise.
  StoreWrite Outcome() const { return outcome_; }

 private:
  void RollBack(const std::shared_ptr<StoreConnection>& connection, std::unique_lock<std::mutex>& lock);

  RecordSet& records_;
  RecordSet* also_;
  std::shared_ptr<StoreConnection> connection_;  // while the transaction is open
  StoreWrite opening_ = StoreWrite::kSaved;
  StoreWrite outcome_ = StoreWrite::kSaved;
};

// Makes `change` (writes to `records` and `also`) as one transaction: opens it, runs `change`, and
// commits when `change` says every one of its saves took (true) and the transaction is still whole;
// otherwise rolls it all back. kSaved when the change is on disk, the reason otherwise; `change` does
// not run when the transaction cannot be opened.
StoreWrite SaveAsOne(RecordSet& records, RecordSet* also, const std::function<bool()>& change);

}  // namespace morvalin
