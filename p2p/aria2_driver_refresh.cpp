// The engine thread's refresh: reading back from aria2 the downloads that may have changed, and
// publishing what it says of them to their tasks.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "base/debug_log.h"
#include "p2p/aria2_driver.h"
#include "p2p/fail_codes.h"
#include "p2p/file_names.h"
#include "p2p/host_connections.h"

namespace morvalin::p2p {
namespace {

using Clock = std::chrono::steady_clock;

// How many of the other downloads the slow sweep takes each time, and how many it looks at to find
// them at most (a table of mostly settled downloads is gone round in several sweeps).
constexpr std::size_t kSweepCount = 32;
constexpr std::size_t kSweepLook = 8 * kSweepCount;

DownloadState FromAria2(aria2::DownloadStatus status) {
  switch (status) {
    case aria2::DOWNLOAD_ACTIVE:
      return DownloadState::kActive;
    case aria2::DOWNLOAD_WAITING:
      return DownloadState::kWaiting;
    case aria2::DOWNLOAD_PAUSED:
      return DownloadState::kPaused;
    case aria2::DOWNLOAD_COMPLETE:
      return DownloadState::kComplete;
    case aria2::DOWNLOAD_ERROR:
      return DownloadState::kError;
    case aria2::DOWNLOAD_REMOVED:
      return DownloadState::kRemoved;
  }
  return DownloadState::kNoDownload;
}

// aria2 flushes a file to disk when it finishes it. Handing the written part to the kernel's writeback
// every so often lets the disk work while the download runs, so that flush is short.
constexpr std::int64_t kWriteBackStep = 32 << 20;

void StartWriteBack(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

}  // namespace

DownloadState Aria2Driver::StateOf(aria2::A2Gid gid) const {
  if (!session_) return DownloadState::kNoDownload;
  aria2::DownloadHandle* handle = aria2::getDownloadHandle(session_, gid);
  if (!handle) return DownloadState::kNoDownload;
  const DownloadState state = FromAria2(handle->getStatus());
  aria2::deleteDownloadHandle(handle);
  return state;
}

void Aria2Driver::Touch(ShareId share) {
  if (share != 0) touched_.push_back(share);
}

void Aria2Driver::SetState(ShareId share, Download& download, DownloadState state) {
  if (state == download.state) return;
  Count(download, -1);
  download.state = state;
  Count(download, 1);
  const bool active = state == DownloadState::kActive;
  if (active == download.listed_active) return;
  download.listed_active = active;
  if (active) {
    active_.push_back(share);
  } else {
    active_.erase(std::find(active_.begin(), active_.end(), share));
  }
}

void Aria2Driver::Count(const Download& download, int sign) {
  if (!Writes(download.state)) return;
  writers_ += sign;
  HostLoad& load = *download.host;
  load.writers += sign;
  if (download.granted() > kSharedConnections) load.wide += sign;
}

void Aria2Driver::Grant(Download& download) {
  const HostLoad& load = *download.host;
  const bool counted = Writes(download.state);
  const bool self_wide = counted && download.granted() > kSharedConnections;
  const int granted =
      GrantConnections(ConnectionsFor(pacer_.limit()), load.writers - (counted ? 1 : 0) + load.coming,
                       load.wide - (self_wide ? 1 : 0) > 0);
  if (granted == download.granted()) return;
  const std::string connections = std::to_string(granted);
  // A running download keeps the connections it has open and opens no more than the new number.
  if (aria2::changeOption(session_, download.gid,
                          {{"split", connections}, {"max-connection-per-server", connections}}) != 0) {
    return;
  }
  Count(download, -1);
  download.run().granted = granted;
  Count(download, 1);
}

void Aria2Driver::Refresh(bool sweep) {
  ++refresh_count_;
  visiting_.clear();
  const auto take = [&](ShareId share) {
    auto it = downloads_.find(share);
    if (it == downloads_.end() || it->second.visited == refresh_count_) return;
    it->second.visited = refresh_count_;
    visiting_.push_back(share);
  };
  for (ShareId share : active_) take(share);
  for (ShareId share : touched_) take(share);
  for (aria2::A2Gid gid : events_) {
    auto it = share_of_gid_.find(gid);
    if (it != share_of_gid_.end()) take(it->second);
  }
  touched_.clear();
  events_.clear();
  if (sweep) Sweep();

  std::int64_t delivered = 0;
  for (ShareId share : visiting_) {
    auto it = downloads_.find(share);
    if (it != downloads_.end()) Visit(share, it->second, delivered);
  }
  pacer_.Delivered(delivered, Clock::now());
  // Places that downloads have left are taken by the next queued ones, read back at the next refresh.
  Admit();
  // What one call to aria2 may read from now on: a buffer from each connection the active downloads
  // may hold. A download that starts later is read back before that call, on its start event.
  unread_bound_ = 0;
  read_bound_ = 0;
  for (ShareId share : active_) {
    auto it = downloads_.find(share);
    if (it == downloads_.end()) continue;
    const Download& download = it->second;
    read_bound_ += kAria2ReadBytes * std::max({download.granted(), download.snapshot.connections, 1});
  }
}

void Aria2Driver::Sweep() {
  std::size_t taken = 0;
  std::size_t looked = 0;
  auto it = downloads_.lower_bound(sweep_next_);
  while (taken < kSweepCount && looked < std::min(downloads_.size(), kSweepLook)) {
    if (it == downloads_.end()) it = downloads_.begin();
    ++looked;
    Download& download = it->second;
    if (download.has_gid && !download.settled && download.visited != refresh_count_) {
      download.visited = refresh_count_;
      visiting_.push_back(it->first);
      ++taken;
    }
    ++it;
  }
  sweep_next_ = it == downloads_.end() ? 0 : it->first;
}

void Aria2Driver::Visit(ShareId share, Download& download, std::int64_t& delivered) {
  if (download.held && !download.settled) {
    // aria2 knows nothing of it yet: it shows its turn to come, or its pause, and what is on disk.
    Snapshot& snapshot = download.snapshot;
    snapshot = Snapshot{};
    snapshot.state = download.queued ? DownloadState::kWaiting : DownloadState::kPaused;
    ShowBytesOnDisk(download, snapshot);
    PublishShare(share, snapshot);
    return;
  }
  if (!download.has_gid || download.settled || !session_) return;
  aria2::DownloadHandle* handle = aria2::getDownloadHandle(session_, download.gid);
  if (!handle) {
    // aria2 keeps no record of it any more; only a download that had not ended is reported failed.
    const bool ended = Settled(download.state);
    SetState(share, download, DownloadState::kRemoved);
    download.settled = true;
    if (!ended) {
      Snapshot gone;
      gone.state = DownloadState::kRemoved;
      WatchForTrickle(download, gone);
      PublishShare(share, gone);
    }
    return;
  }
  Snapshot& snapshot = download.snapshot;
  const DownloadState state = FromAria2(handle->getStatus());
  const std::int64_t total_size = handle->getTotalLength();
  // The file's path is read (which costs aria2 a copy of its piece map) only when it may have changed:
  // aria2 settles it when the download starts and when it learns the size, where it may rename the file.
  const bool read_path = state != download.state || total_size != snapshot.total_size ||
                         snapshot.file_name.empty() || total_size == 0;
  snapshot.state = state;
  snapshot.error_code = handle->getErrorCode();
  snapshot.total_size = total_size;
  snapshot.completed = handle->getCompletedLength();
  snapshot.speed = handle->getDownloadSpeed();
  snapshot.connections = handle->getConnections();
  if (read_path && handle->getNumFiles() > 0) {
    const std::string path = handle->getFile(1).path;
    if (!path.empty()) {
      const std::size_t slash = path.rfind('/');
      const std::string_view name =
          slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
      if (snapshot.file_name != name) snapshot.file_name.assign(name);
      download.run().path = ComparablePath(path);
      if (download.file_key.empty()) {
        // It had no name of its own and took one from its address: its file is known from now on.
        download.file_key = FileKey(path);
        by_file_.emplace(download.file_key, share);
      }
    }
  }
  aria2::deleteDownloadHandle(handle);
  ShowBytesOnDisk(download, snapshot);

  Download::RunState& run = download.run();
  if (snapshot.state == DownloadState::kActive && snapshot.completed - run.written_back >= kWriteBackStep) {
    StartWriteBack(run.path);
    run.written_back = snapshot.completed;
  }
  if (snapshot.state == DownloadState::kActive && !download.listed_active) {
    // aria2 has just started it and opened its first connection only: what it may open now follows
    // the other downloads on its host at this moment.
    SetState(share, download, DownloadState::kActive);
    Grant(download);
  }
  if (snapshot.state == DownloadState::kPaused && shares_.WantsRunning(share)) {
    // A start came while aria2 was still pausing: it takes its turn now.
    Enqueue(share, download);
  }
  if (snapshot.state == DownloadState::kActive) {
    if (run.counting) {
      delivered +=
          DeliveredBetween(run.counted_completed, run.counted_total, snapshot.completed, snapshot.total_size);
    }
    run.counting = true;
    run.counted_completed = snapshot.completed;
    run.counted_total = snapshot.total_size;
  } else {
    run.counting = false;
  }
  WatchForTrickle(download, snapshot);
  SetState(share, download, snapshot.state);
  download.settled = Settled(snapshot.state);
  PublishShare(share, snapshot);
}

void Aria2Driver::WatchForTrickle(Download& download, Snapshot& snapshot) {
  Download::RunState& run = download.run();
  if (run.too_slow) {
    if (Settled(snapshot.state)) {
      snapshot.state = DownloadState::kError;
      snapshot.error_code = static_cast<std::int32_t>(Aria2Error::kTooSlow);
    }
    return;
  }
  if (snapshot.state != DownloadState::kActive) {
    run.slow.Reset();
    return;
  }
  const bool answered = snapshot.total_size > 0 || snapshot.completed > 0;
  if (run.slow.TooSlow(Clock::now(), answered, snapshot.completed) &&
      aria2::removeDownload(session_, download.gid, true) == 0) {
    run.too_slow = true;
    DebugLog("p2p engine", "too slow: " + download.safe_name);
  }
}

}  // namespace morvalin::p2p
