/*
 * Keeps the task table shared by callers and the engine thread, plus the command queue between
 * them. A caller function changes a task's wish under its shard's lock and appends a command. The
 * engine thread drains the queue with TakeCommands and writes back through Publish, MarkAddFailed,
 * SetFileName and StartApplied. Query builds its answer from the wish, the add-failure and retry
 * flags and the latest snapshot, so a caller's change shows before the engine acts. Each task
 * lives in shard handle % kShards; where a shard lock and the queue lock are both held, the shard
 * lock is taken first.
 */
#include "p2p/download_table.h"

#include <utility>

#include "engine_api/p2p.h"
#include "engine_api/record_layout.h"
#include "p2p/fail_codes.h"
#include "p2p/file_names.h"

namespace morvalin::p2p {
namespace {

// One counter for the process, starting at 0 so that the first handle is 1.
std::atomic<std::uint32_t> next_handle{0};

std::uint32_t NewHandle() {
  // After 2^32 increments the counter wraps to 0; the loop skips that value, so 0, the handle that
  // kSpeedLimit and kDelTempFile commands carry, is never handed out.
  std::uint32_t handle = 0;
  while (handle == 0) handle = ++next_handle;
  return handle;
}

}  // namespace

std::uint32_t DownloadTable::Create(TaskParams params) {
  Task task;
  // The safe name is stored at once, so a Query before aria2 reports a name can still show one;
  // the command keeps the name as given.
  task.requested_name = SafeFileName(params.file_name);
  const std::uint32_t handle = NewHandle();
  {
    // The task is in its shard before kAdd is queued, so the engine never receives a command for a
    // handle that Query cannot find.
    Shard& shard = ShardOf(handle);
    std::lock_guard<std::mutex> lock(shard.mutex);
    shard.tasks.emplace(handle, std::move(task));
  }
  // Nobody knows the handle before this returns, so nothing can come between the two steps.
  Command command;
  command.kind = Command::Kind::kAdd;
  command.handle = handle;
  command.params = std::move(params);
  Queue(std::move(command));
  return handle;
}

template <typename Change>
bool DownloadTable::ChangeAndQueue(std::uint32_t handle, Command::Kind kind, Change change) {
  Shard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.tasks.find(handle);
  // Once deleted, a task refuses every later Start, Stop or Delete, so no command ever follows its
  // kDelete.
  if (it == shard.tasks.end() || it->second.wish == Wish::kDeleted) return false;
  change(it->second);
  // Queued while the shard lock is still held, so two threads acting on one handle reach the queue
  // in the same order as their wish changes.
  Queue({kind, handle, {}, 0});
  return true;
}

bool DownloadTable::Start(std::uint32_t handle) {
  return ChangeAndQueue(handle, Command::Kind::kStart, [](Task& task) {
    const DownloadState state = task.snapshot.state;
    // An ended download cannot simply resume; retry_pending makes StatOf ignore the old kError or
    // kRemoved until StartApplied clears it, so the task shows as downloading, not failed.
    if (state == DownloadState::kError || state == DownloadState::kRemoved) task.retry_pending = true;
    task.wish = Wish::kRunning;
  });
}

bool DownloadTable::Stop(std::uint32_t handle) {
  return ChangeAndQueue(handle, Command::Kind::kStop, [](Task& task) { task.wish = Wish::kPaused; });
}

bool DownloadTable::Delete(std::uint32_t handle) {
  return ChangeAndQueue(handle, Command::Kind::kDelete, [](Task& task) {
    task.wish = Wish::kDeleted;
    task.retry_pending = false;
  });
}

bool DownloadTable::DelTempFile(TaskParams params) {
  // SafeFileName returns an empty name only for an empty input; such a name points at no file, so
  // nothing is queued.
  if (SafeFileName(params.file_name).empty()) return false;
  Command command;
  command.kind = Command::Kind::kDelTempFile;
  command.params = std::move(params);
  Queue(std::move(command));
  return true;
}

void DownloadTable::SetSpeedLimit(std::int64_t bytes_per_second) {
  // Zero and negative limits both become 0, meaning no limit; for example -5 is queued as 0.
  Queue({Command::Kind::kSpeedLimit, 0, {}, bytes_per_second > 0 ? bytes_per_second : 0});
}

std::int32_t DownloadTable::StatOf(const Task& task) {
  // A deletion or a failed add overrides anything the snapshot says.
  if (task.wish == Wish::kDeleted || task.add_failed) return layout::kStatFailed;
  if (!task.retry_pending) {
    switch (task.snapshot.state) {
      case DownloadState::kComplete:
        return layout::kStatFinished;
      case DownloadState::kError:
      case DownloadState::kRemoved:
        return layout::kStatFailed;
      default:
        break;
    }
  }
  // Active, waiting or paused in aria2 (or about to be made again after a failure): what the caller
  // last asked for is what it sees, also while aria2 is still carrying out a pause or a start.
  return task.wish == Wish::kRunning ? layout::kStatDownloading : layout::kStatPaused;
}

std::int32_t DownloadTable::FailCodeOf(const Task& task) {
  if (task.wish == Wish::kDeleted) return XL_FAIL_REMOVED;
  if (task.add_failed) return task.add_fail_code;
  const Snapshot& s = task.snapshot;
  // received_nothing holds only while both size and progress are 0; an unknown aria2 error with
  // total_size 0 and completed 0 then maps to no connection.
  return p2p::FailCodeOf(s.error_code, s.total_size == 0 && s.completed == 0);
}

bool DownloadTable::Query(std::uint32_t handle, TaskInfo* info) const {
  const Shard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.tasks.find(handle);
  if (it == shard.tasks.end()) return false;
  const Task& task = it->second;
  const Snapshot& s = task.snapshot;
  *info = TaskInfo{};
  // stat is worked out first because the fail code is filled in only for a failed stat.
  info->stat = StatOf(task);
  info->fail_code = info->stat == layout::kStatFailed ? FailCodeOf(task) : 0;
  // The name aria2 reported wins; until then the requested safe name is shown, which is empty when
  // none was given.
  info->file_name = s.file_name.empty() ? task.requested_name : s.file_name;
  info->total_size = s.total_size;
  info->downloaded = s.completed;
  // A finished download shows 1.0 even when its size was never known; otherwise percent stays 0
  // until total_size is known. For example, 250 of 1000 bytes gives 0.25.
  if (s.state == DownloadState::kComplete) {
    info->percent = 1.0f;
  } else if (s.total_size > 0) {
    info->percent = static_cast<float>(static_cast<double>(s.completed) / static_cast<double>(s.total_size));
  }
  // Speed and connections are reported only while the caller sees downloading, so a paused or
  // failed task shows none even if the last snapshot had some.
  if (info->stat == layout::kStatDownloading) {
    info->speed = s.speed;
    info->sources_total = 1;
    info->sources_using = s.connections;
  }
  return true;
}

void DownloadTable::Queue(Command command) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  commands_.push_back(std::move(command));
  // The release store pairs with the acquire load in TakeCommands' lock-free check, so a busy
  // engine that sees the flag also sees the command.
  pending_.store(true, std::memory_order_release);
  wake_.notify_one();
}

std::vector<Command> DownloadTable::TakeCommands(std::chrono::milliseconds idle_wait, bool busy,
                                                 bool* stopping) {
  std::vector<Command> taken;
  // While downloads run this is called after every event poll: skip the lock when nothing is queued.
  if (busy && !pending_.load(std::memory_order_acquire)) {
    *stopping = false;
    return taken;
  }
  std::unique_lock<std::mutex> lock(queue_mutex_);
  // The predicate covers both a spurious wakeup and a notify sent before the wait began; a stop
  // request also ends the wait.
  if (!busy && commands_.empty() && !stopping_) {
    wake_.wait_for(lock, idle_wait, [this] { return !commands_.empty() || stopping_; });
  }
  // The swap hands over the whole queue in order and leaves it empty in one step.
  taken.swap(commands_);
  // The flag is cleared under the lock after the swap, so any command queued later sets it again.
  pending_.store(false, std::memory_order_relaxed);
  *stopping = stopping_;
  return taken;
}

void DownloadTable::RequestStop() {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  // pending_ is set too, so that a busy engine skipping the lock still notices the stop on its
  // next call.
  stopping_ = true;
  pending_.store(true, std::memory_order_release);
  wake_.notify_one();
}

template <typename Change>
void DownloadTable::ChangeTogether(const std::vector<std::uint32_t>& handles, Change change) {
  // The shards' locks are taken in the order of their numbers, as everywhere more than one is held.
  std::uint64_t used = 0;
  // The mask has one bit per shard, 64 in all; for example, handles 3 and 67 both set bit 3, so
  // that lock is taken once.
  for (std::uint32_t handle : handles) used |= std::uint64_t{1} << (handle % kShards);
  std::array<std::unique_lock<std::mutex>, kShards> locks;
  for (std::uint32_t i = 0; i < kShards; ++i) {
    // With every caller locking in ascending index, two such calls can never each hold a lock that
    // the other is waiting for.
    if (used & (std::uint64_t{1} << i)) locks[i] = std::unique_lock<std::mutex>(shards_[i].mutex);
  }
  for (std::uint32_t handle : handles) {
    Shard& shard = ShardOf(handle);
    auto it = shard.tasks.find(handle);
    // A handle without a task is skipped silently.
    if (it != shard.tasks.end()) change(it->second);
  }
}

void DownloadTable::Publish(const std::vector<std::uint32_t>& handles, const Snapshot& snapshot) {
  ChangeTogether(handles, [&](Task& task) { task.snapshot = snapshot; });
}

void DownloadTable::MarkAddFailed(std::uint32_t handle, std::int32_t fail_code) {
  Shard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.tasks.find(handle);
  if (it == shard.tasks.end()) return;
  it->second.add_failed = true;
  it->second.add_fail_code = fail_code;
  it->second.retry_pending = false;
}

void DownloadTable::SetFileName(const std::vector<std::uint32_t>& handles, const std::string& name) {
  ChangeTogether(handles, [&](Task& task) {
    task.requested_name = name;
    // A name aria2 reported for an earlier download of the task gives way to the new one's.
    task.snapshot.file_name.clear();
  });
}

void DownloadTable::StartApplied(std::uint32_t handle, bool made_new_download) {
  Shard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.tasks.find(handle);
  if (it == shard.tasks.end()) return;
  it->second.retry_pending = false;
  // A fresh download has no state yet; resetting to kNoDownload keeps the old kError or kRemoved
  // from showing as failed once retry_pending is cleared.
  if (made_new_download) it->second.snapshot.state = DownloadState::kNoDownload;
}

}  // namespace morvalin::p2p
