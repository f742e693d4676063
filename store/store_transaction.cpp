#include "store/store_transaction.h"

#include "store/record_set_state.h"
#include "store/store_connection.h"

namespace morvalin {

StoreTransaction::StoreTransaction(RecordSet& records) : records_(records) {
  RecordSet::State& s = *records_.state_;
  if (!s.Ready()) return;
  auto lock = s.connection->Lock();
  sqlite3* db = s.connection->Handle();
  if (sqlite3_get_autocommit(db) == 0) return;  // inside an outer transaction
  // A pending edit or new record belongs to the saves made before the group.
  s.Save();
  // IMMEDIATE takes the write lock now, so that no other writer can make the commit fail later.
  if (s.connection->IsReadOnly() || !s.connection->Execute("BEGIN IMMEDIATE")) return;
  connection_ = s.connection;
}

StoreTransaction::~StoreTransaction() { Commit(); }

bool StoreTransaction::Commit() {
  if (!connection_) return true;
  const std::shared_ptr<StoreConnection> connection = std::move(connection_);
  connection_.reset();
  RecordSet::State& s = *records_.state_;
  auto lock = connection->Lock();
  sqlite3* db = connection->Handle();
  if (s.connection == connection) s.Save();
  // A save that failed inside the group may have rolled the whole transaction back already.
  const bool was_open = sqlite3_get_autocommit(db) == 0;
  if (was_open && connection->Execute("COMMIT")) return true;
  if (sqlite3_get_autocommit(db) == 0) connection->Execute("ROLLBACK");
  // The snapshot still lists the group's records; the file does not.
  if (s.connection == connection && !s.Reload()) {
    lock.unlock();
    s.Close();
  }
  return false;
}

}  // namespace morvalin
