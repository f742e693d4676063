#include "store/task_store.h"

#include "store/record_set_state.h"

namespace morvalin {

TaskStore::TaskStore() = default;

TaskStore::~TaskStore() {
  // The record sets hold the connection too; closing them first ends it here.
  记录集1.state_->Close();
  记录集2.state_->Close();
  记录集3.state_->Close();
}

void TaskStore::OpenStore(const std::string& path, const std::string& password, FinishedSnapshot finished) {
  记录集1.state_->Close();
  记录集2.state_->Close();
  记录集3.state_->Close();
  connection_ = StoreConnection::Open(path, password);
  if (!connection_) return;
  记录集1.state_->Bind(connection_, PendingTasksTable());
  记录集2.state_->Bind(connection_, SettingsTable());
  记录集3.state_->Bind(connection_, FinishedTable(), finished == FinishedSnapshot::kAtOpen);
}

bool TaskStore::TakeBusy() { return connection_ && connection_->TakeGaveUp(); }

bool TaskStore::Busy() const { return connection_ && connection_->GaveUp(); }

StoreWrite TaskStore::ProbeWrite() {
  if (!connection_ || !记录集1.IsOpen()) return StoreWrite::kNotOpen;
  auto lock = connection_->Lock();
  return connection_->ProbeWrite();
}

void RenumberPendingRecords(RecordSet& 记录集1) {
  记录集1.MoveFirst();
  const int n = 记录集1.RecordCount();
  if (n <= 0) return;
  // Removing the first of n tasks moves n - 1 numbers; saved one commit each, that cost n - 1 waits
  // for the disk, and a tick that moved many finished tasks waited for minutes.
  StoreConnection& connection = *记录集1.state_->connection;
  bool began = false;
  {
    auto lock = connection.Lock();
    // Inside a caller's transaction the numbers are part of its group.
    began = sqlite3_get_autocommit(connection.Handle()) != 0 && connection.Execute("BEGIN IMMEDIATE");
  }
  for (int i = 1; i <= n; ++i) {
    记录集1.WriteField(Field::k编号, static_cast<std::int32_t>(i));
    记录集1.MoveNext();
  }
  if (!began) return;
  auto lock = connection.Lock();
  if (!connection.Execute("COMMIT")) connection.Execute("ROLLBACK");
  记录集1.state_->ForgetLoaded();
}

bool DeletePendingRecordsAt(RecordSet& 记录集1, std::span<const int> positions) {
  // From the last to the first, so that every position still names the record it named at the start.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    const int before = 记录集1.RecordCount();
    if (*it < 0 || *it >= before) return false;
    记录集1.GoToRecord(*it);
    记录集1.DeleteCurrentRecord();
    if (记录集1.RecordCount() != before - 1) return false;
  }
  RenumberPendingRecords(记录集1);
  return true;
}

}  // namespace morvalin
