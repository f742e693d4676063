#include "store/store_transaction.h"

#include "store/record_set_state.h"
#include "store/store_connection.h"

namespace morvalin {
StoreTransaction::StoreTransaction(RecordSet& records, RecordSet* also) : records_(records), also_(also) {
  RecordSet::State& s = *records_.state_;
  if (also_ != nullptr && (!also_->state_->Ready() || also_->state_->connection != s.connection))
    also_ = nullptr;
  if (!s.Ready()) {
    opening_ = StoreWrite::kNotOpen;
    return;
  }
  auto lock = s.connection->Lock();
  sqlite3* db = s.connection->Handle();
  if (sqlite3_get_autocommit(db) == 0) return;  // inside an outer transaction
  // A pending edit or new record belongs to the saves made before the group.
  s.Save();
  if (also_ != nullptr) also_->state_->Save();
  if (s.connection->IsReadOnly()) {
    opening_ = StoreWrite::kReadOnly;
    return;
  }
  // IMMEDIATE takes the write lock now, so that no other writer can make the commit fail later.
  if (!s.connection->Execute("BEGIN IMMEDIATE")) {
    opening_ = WriteOutcomeOf(s.connection->LastFailure());
    if (opening_ == StoreWrite::kSaved) opening_ = StoreWrite::kFailed;
    return;
  }
  connection_ = s.connection;
}

StoreTransaction::~StoreTransaction() { Commit(); }

bool StoreTransaction::Intact() const {
  if (!connection_) return true;
  auto lock = connection_->Lock();
  return sqlite3_get_autocommit(connection_->Handle()) == 0;
}

bool StoreTransaction::Commit() {
  if (!connection_) return true;
  // Kept until after the lock below is released: a set closed on the way may hold the last other copy.
  const std::shared_ptr<StoreConnection> connection = std::move(connection_);
  connection_.reset();
  auto lock = connection->Lock();
  sqlite3* db = connection->Handle();
  RecordSet::State& s = *records_.state_;
  if (s.connection == connection) s.Save();
  if (also_ != nullptr && also_->state_->connection == connection) also_->state_->Save();
  // A save that failed inside the group may have rolled the whole transaction back already.
  const bool was_open = sqlite3_get_autocommit(db) == 0;
  if (was_open && connection->Execute("COMMIT")) {
    outcome_ = StoreWrite::kSaved;
    return true;
  }
  RollBack(connection, lock);
  return false;
}

void StoreTransaction::Abandon() {
  if (!connection_) {
    // An outer transaction commits what was written; this scope can only say it is not whole.
    outcome_ = StoreWrite::kFailed;
    return;
  }
  const std::shared_ptr<StoreConnection> connection = std::move(connection_);
  connection_.reset();
  auto lock = connection->Lock();
  RollBack(connection, lock);
}

void StoreTransaction::RollBack(const std::shared_ptr<StoreConnection>& connection,
                                std::unique_lock<std::mutex>& lock) {
  outcome_ = WriteOutcomeOf(connection->LastFailure());
  if (outcome_ == StoreWrite::kSaved) outcome_ = StoreWrite::kFailed;
  if (sqlite3_get_autocommit(connection->Handle()) == 0) connection->Execute("ROLLBACK");
  // The snapshots still list what the group added and lack what it deleted; the file does not. A set
  // that cannot be read again is closed.
  const auto reread = [&](RecordSet::State& s) {
    if (s.connection != connection || s.Reload()) return;
    lock.unlock();
    s.Close();
    lock.lock();
  };
  reread(*records_.state_);
  if (also_ != nullptr) reread(*also_->state_);
}

StoreWrite SaveAsOne(RecordSet& records, RecordSet* also, const std::function<bool()>& change) {
  StoreTransaction group(records, also);
  if (group.Opening() != StoreWrite::kSaved) return group.Opening();
  if (!change() || !group.Intact()) {
    group.Abandon();
  } else {
    group.Commit();
  }
  return group.Outcome();
}

}  // namespace morvalin
