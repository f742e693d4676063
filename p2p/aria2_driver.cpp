#include "p2p/aria2_driver.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/debug_log.h"
#include "p2p/aria2_options.h"
#include "p2p/fail_codes.h"
#include "p2p/failure_streak.h"
#include "p2p/file_names.h"

namespace morvalin::p2p {
namespace {

using Clock = std::chrono::steady_clock;

// How often the downloads' states are read back from aria2 while it runs.
constexpr auto kRefreshInterval = std::chrono::milliseconds(100);
constexpr auto kFullRefreshInterval = std::chrono::seconds(1);
// With nothing to download, how long to wait for a command before looking again.
constexpr auto kIdleWait = std::chrono::milliseconds(1000);
// How long a graceful shutdown may take before it is forced.
constexpr auto kShutdownGrace = std::chrono::seconds(5);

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

// Calls to aria2 that a start makes at once, whatever the pacer says: the first makes the download
// and opens its connection, the second sends its request when the connection is up. What other
// downloads read meanwhile is charged as usual.
constexpr int kStartRuns = 2;

// A pacer's wait in the whole milliseconds the task table waits in, rounded up: the credit that builds
// up meanwhile is read at the next call.
std::chrono::milliseconds WaitMillis(Clock::duration wait) {
  return std::chrono::ceil<std::chrono::milliseconds>(wait);
}

// A write to a socket the server has closed must give an error, not end the host process.
void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::once_flag library_init;

// Runs one step of the engine loop: true from `step` is a success; false or an exception is a failure
// of `streak`, which lengthens `pause`, the wait before the loop's next round.
template <typename Step>
void Attempt(FailureStreak& streak, std::chrono::milliseconds& pause, Step step) {
  try {
    if (step()) {
      streak.Success();
      return;
    }
    pause = std::max(pause, streak.Failure("failed"));
  } catch (...) {
    pause = std::max(pause, streak.CaughtFailure());
  }
}

}  // namespace

Aria2Driver::Aria2Driver(DownloadTable& table, std::function<void()> on_session)
    : table_(table), on_session_(std::move(on_session)) {}

void Aria2Driver::Run() {
  pthread_setname_np(pthread_self(), "p2p-engine");
  BlockSigpipe();
  std::call_once(library_init, [] { aria2::libraryInit(); });
  aria2::SessionConfig config;
  config.keepRunning = true;
  config.useSignalHandler = false;
  // A download that starts, pauses, ends or fails is published at once, not at the next refresh.
  config.downloadEventCallback = [](aria2::Session*, aria2::DownloadEvent, aria2::A2Gid, void* self) {
    static_cast<Aria2Driver*>(self)->event_seen_ = true;
    return 0;
  };
  config.userData = this;
  session_ = aria2::sessionNew(SessionOptions(), config);
  if (session_ && on_session_) on_session_();

  if (!session_) DebugLog("p2p engine thread", "the aria2 session could not be made");

  auto last_refresh = Clock::now();
  auto last_full_refresh = last_refresh;
  // Nothing thrown by a step may end the thread, or the engine would stop answering: a failed step is
  // counted, logged and tried again after a pause that grows while it keeps failing.
  FailureStreak taking("p2p engine thread: taking commands");
  FailureStreak applying("p2p engine thread: applying a command");
  FailureStreak refreshing("p2p engine thread: refreshing");
  FailureStreak running("p2p engine thread: running aria2");
  bool stopping = false;
  while (!stopping) {
    std::chrono::milliseconds pause{0};
    std::vector<Command> commands;
    Attempt(taking, pause, [&] {
      // Idle: wait for a command. Downloading under a limit: wait until aria2 may read again. Either
      // wait ends at once when a command is queued.
      const auto wait = busy_ ? WaitMillis(pacer_.WaitBeforeRead(Clock::now())) : kIdleWait;
      const bool no_wait = busy_ && wait.count() == 0;
      // The table waits only when it is not told that the engine is busy.
      commands = table_.TakeCommands(wait, /*busy=*/no_wait, &stopping);
      return true;
    });
    // Each command on its own, so that one that fails does not take the ones after it with it.
    for (Command& command : commands) {
      Attempt(applying, pause, [&] {
        Apply(command);
        return true;
      });
    }
    if (stopping) break;
    const auto now = Clock::now();
    const bool full = !commands.empty() || event_seen_ || now - last_full_refresh >= kFullRefreshInterval;
    if (full || now - last_refresh >= kRefreshInterval) {
      event_seen_ = false;
      last_refresh = now;
      if (full) last_full_refresh = now;
      Attempt(refreshing, pause, [&] {
        Refresh(/*writers_only=*/!full);
        ProcessDeletes(false);
        return true;
      });
    }
    bool may_read = busy_;
    if (may_read && start_runs_ > 0) {
      --start_runs_;
    } else if (may_read && pacer_.WaitBeforeRead(now) > Clock::duration::zero()) {
      may_read = false;
    }
    if (may_read) {
      Attempt(running, pause, [&] { return aria2::run(session_, aria2::RUN_ONCE) >= 0; });
      // Under a limit the bytes this call read are charged before the next one; that reading is also
      // what the next query reports.
      if (pacer_.limited()) {
        Attempt(refreshing, pause, [&] {
          Refresh(/*writers_only=*/true);
          return true;
        });
      }
    }
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  try {
    Finish();
  } catch (...) {
    DebugLogCurrentException("p2p engine thread: shutting down");
  }
}

void Aria2Driver::Finish() {
  if (session_) {
    aria2::shutdown(session_, false);
    const auto deadline = Clock::now() + kShutdownGrace;
    bool forced = false;
    while (aria2::run(session_, aria2::RUN_ONCE) == 1) {
      if (!forced && Clock::now() > deadline) {
        aria2::shutdown(session_, true);
        forced = true;
      }
    }
    aria2::sessionFinal(session_);
    session_ = nullptr;
  }
  ProcessDeletes(true);
}

void Aria2Driver::Apply(Command& command) {
  switch (command.kind) {
    case Command::Kind::kAdd:
      ApplyAdd(command.handle, std::move(command.params));
      break;
    case Command::Kind::kStart:
      ApplyStart(command.handle);
      break;
    case Command::Kind::kStop:
      ApplyStop(command.handle);
      break;
    case Command::Kind::kDelete:
      ApplyDelete(command.handle);
      break;
    case Command::Kind::kDelTempFile:
      ApplyDelTempFile(command.params);
      break;
    case Command::Kind::kSpeedLimit:
      // What was read so far counts under the old limit (or none).
      Refresh();
      pacer_.SetLimit(command.value, Clock::now());
      break;
  }
}

bool Aria2Driver::AddDownload(Download& download, bool paused) {
  download.has_gid = false;
  download.state = DownloadState::kNoDownload;
  download.settled = false;
  download.slow = SlowWatch(slow_window_, kSlowBytesPerSecond);
  download.too_slow = false;
  if (!session_ || !IsSupportedUrl(download.params.url)) return false;
  aria2::A2Gid gid = 0;
  if (aria2::addUri(session_, &gid, {download.params.url},
                    DownloadOptions(download.params, download.safe_name)) != 0) {
    return false;
  }
  // aria2 accepts some addresses it cannot parse without making a download of them.
  if (StateOf(gid) == DownloadState::kNoDownload) return false;
  download.gid = gid;
  download.has_gid = true;
  // A new download waits in aria2's queue and would start at the next run(); aria2 here ignores the
  // "pause" option of addUri, but pausing a waiting download takes effect at once.
  if (paused) {
    aria2::pauseDownload(session_, gid);
    download.state = DownloadState::kPaused;
  } else {
    Unpause(gid);
    download.state = DownloadState::kWaiting;
  }
  return true;
}

void Aria2Driver::Unpause(aria2::A2Gid gid) {
  // The connections it opens suit the limit in force when it starts.
  const std::string connections = std::to_string(ConnectionsFor(pacer_.limit()));
  aria2::changeOption(session_, gid, {{"split", connections}, {"max-connection-per-server", connections}});
  aria2::unpauseDownload(session_, gid);  // a paused download now waits; a waiting one stays so
  busy_ = true;
  start_runs_ = kStartRuns;
  // With nothing else downloading, aria2's next run() would sleep a whole second in its event poll
  // before it looks at its queue. A pause makes aria2 skip that sleep, and pausing a waiting download
  // takes effect at once, so pausing and unpausing it again starts it without the delay.
  if (aria2::pauseDownload(session_, gid) == 0) aria2::unpauseDownload(session_, gid);
}

DownloadState Aria2Driver::StateOf(aria2::A2Gid gid) const {
  if (!session_) return DownloadState::kNoDownload;
  aria2::DownloadHandle* handle = aria2::getDownloadHandle(session_, gid);
  if (!handle) return DownloadState::kNoDownload;
  const DownloadState state = FromAria2(handle->getStatus());
  aria2::deleteDownloadHandle(handle);
  return state;
}

void Aria2Driver::Refresh(bool writers_only) {
  bool busy = false;
  std::int64_t delivered = 0;
  for (auto& [share, download] : downloads_) {
    if (!download.has_gid || download.settled || !session_) continue;
    if (writers_only && !Writes(download.state)) continue;
    aria2::DownloadHandle* handle = aria2::getDownloadHandle(session_, download.gid);
    if (!handle) {
      // aria2 keeps no record of it any more; only a download that had not ended is reported failed.
      download.settled = true;
      if (!Settled(download.state)) {
        Snapshot gone;
        gone.state = DownloadState::kRemoved;
        WatchForTrickle(download, gone);
        PublishShare(share, gone);
      }
      continue;
    }
    Snapshot snapshot;
    snapshot.state = FromAria2(handle->getStatus());
    snapshot.error_code = handle->getErrorCode();
    snapshot.total_size = handle->getTotalLength();
    snapshot.completed = handle->getCompletedLength();
    snapshot.speed = handle->getDownloadSpeed();
    snapshot.connections = handle->getConnections();
    if (handle->getNumFiles() > 0) {
      const std::string path = handle->getFile(1).path;
      if (!path.empty()) {
        snapshot.file_name = std::filesystem::path(path).filename().string();
        download.path = ComparablePath(path);
      }
    }
    aria2::deleteDownloadHandle(handle);

    if (snapshot.state == DownloadState::kActive &&
        snapshot.completed - download.written_back >= kWriteBackStep) {
      StartWriteBack(download.path);
      download.written_back = snapshot.completed;
    }
    if (snapshot.state == DownloadState::kPaused && shares_.WantsRunning(share)) {
      // A start came while aria2 was still pausing: carry it out now.
      Unpause(download.gid);
      snapshot.state = DownloadState::kWaiting;
    }
    if (snapshot.state == DownloadState::kActive) {
      if (download.counting) {
        delivered += DeliveredBetween(download.counted_completed, download.counted_total, snapshot.completed,
                                      snapshot.total_size);
      }
      download.counting = true;
      download.counted_completed = snapshot.completed;
      download.counted_total = snapshot.total_size;
    } else {
      download.counting = false;
    }
    WatchForTrickle(download, snapshot);
    download.state = snapshot.state;
    download.settled = Settled(snapshot.state);
    busy = busy || Writes(snapshot.state);
    PublishShare(share, snapshot);
  }
  // A refresh of the writers alone leaves out the paused downloads, which do not make the engine busy.
  busy_ = busy;
  pacer_.Delivered(delivered, Clock::now());
}

void Aria2Driver::WatchForTrickle(Download& download, Snapshot& snapshot) {
  if (download.too_slow) {
    if (Settled(snapshot.state)) {
      snapshot.state = DownloadState::kError;
      snapshot.error_code = static_cast<std::int32_t>(Aria2Error::kTooSlow);
    }
    return;
  }
  if (snapshot.state != DownloadState::kActive) {
    download.slow.Reset();
    return;
  }
  const bool answered = snapshot.total_size > 0 || snapshot.completed > 0;
  if (download.slow.TooSlow(Clock::now(), answered, snapshot.completed) &&
      aria2::removeDownload(session_, download.gid, true) == 0) {
    download.too_slow = true;
    DebugLog("p2p engine", "too slow: " + download.safe_name);
  }
}

void Aria2Driver::ApplyDelTempFile(const TaskParams& params) {
  PendingDelete pending;
  pending.path = JoinPath(params.save_path, SafeFileName(params.file_name));
  pending.comparable = ComparablePath(pending.path);
  // Another task still follows a download of this file: the file is its.
  if (FileInUse(FileKey(pending.path))) return;
  for (const auto& [task, download] : downloads_) {
    if (download.has_gid && download.path == pending.comparable && Writes(StateOf(download.gid))) {
      pending.writers.push_back(download.gid);
    }
  }
  deletes_.push_back(std::move(pending));
  ProcessDeletes(false);
}

void Aria2Driver::ProcessDeletes(bool session_ended) {
  for (auto it = deletes_.begin(); it != deletes_.end();) {
    if (!session_ended) {
      bool waiting = false;
      for (aria2::A2Gid gid : it->writers) waiting = waiting || Writes(StateOf(gid));
      if (waiting) {
        ++it;
        continue;
      }
      // A download started since then on the same file owns it now: leave its files alone.
      bool taken_over = false;
      for (const auto& [task, download] : downloads_) {
        taken_over = taken_over ||
                     (download.has_gid && download.path == it->comparable && Writes(StateOf(download.gid)));
      }
      if (taken_over || FileInUse(FileKey(it->path))) {
        it = deletes_.erase(it);
        continue;
      }
    }
    DeleteTempFiles(it->path);
    it = deletes_.erase(it);
  }
}

}  // namespace morvalin::p2p
