#pragma once
// Saving a group of records at the cost of one durable write.
//
// A record set saves every new record and every edit in a transaction of its own, and each one waits
// for the disk (synchronous=FULL), some 5-10 ms. A StoreTransaction gathers every save made on the
// store's connection while it is open into one transaction, committed (and so on disk) by Commit or by
// the end of the scope. Until then nothing of the group is in the file: a process killed before the
// commit keeps none of it, one killed after keeps all of it.
//
// Only `records` should be written while the transaction is open: when the commit fails it is the one
// record set read again. UI thread only, like the record sets; not copied.
#include <memory>

namespace morvalin {

class RecordSet;
class StoreConnection;

class StoreTransaction {
 public:
  // Opens a write transaction on the connection of `records`. Does nothing (each save then stays a
  // transaction of its own) when the set is not open, when the transaction cannot be opened (a
  // write-protected file, another program writing), or when a transaction is open there already: the
  // outer one commits the group.
  explicit StoreTransaction(RecordSet& records);
  // Commits what is still open.
  ~StoreTransaction();
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  // True while this scope holds an open transaction.
  bool Active() const { return connection_ != nullptr; }

  // Saves the pending edit or new record of `records`, then commits. True when the group is on disk,
  // or when this scope held no transaction. When the commit fails (full disk, say) nothing of the
  // group is kept and `records` is read again from the file, so its new records leave it, as a single
  // new record whose save failed does.
  bool Commit();

 private:
  RecordSet& records_;
  std::shared_ptr<StoreConnection> connection_;  // while the transaction is open
};

}  // namespace morvalin
