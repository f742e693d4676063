#include "p2p/aria2_driver.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/debug_log.h"
#include "p2p/aria2_options.h"
#include "p2p/failure_streak.h"
#include "p2p/file_names.h"
#include "p2p/host_connections.h"

namespace morvalin::p2p {
namespace {

using Clock = std::chrono::steady_clock;

// How often the running downloads are read back from aria2.
constexpr auto kRefreshInterval = std::chrono::milliseconds(100);
// How often the slow sweep looks at a few of the other downloads.
constexpr auto kSweepInterval = std::chrono::seconds(1);
// With nothing to download, how long to wait for a command before looking again.
constexpr auto kIdleWait = std::chrono::milliseconds(1000);
// How long a graceful shutdown may take before it is forced.
constexpr auto kShutdownGrace = std::chrono::seconds(5);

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
  // A download that starts, pauses, ends or fails is read back and published at once, not at the next
  // refresh; these events are also the only way a queued or paused download changes by itself.
  config.downloadEventCallback = [](aria2::Session*, aria2::DownloadEvent, aria2::A2Gid gid, void* self) {
    static_cast<Aria2Driver*>(self)->events_.push_back(gid);
    return 0;
  };
  config.userData = this;
  session_ = aria2::sessionNew(SessionOptions(), config);
  if (session_ && on_session_) on_session_();

  if (!session_) DebugLog("p2p engine thread", "the aria2 session could not be made");

  auto last_refresh = Clock::now();
  auto last_sweep = last_refresh;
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
      const bool busy = writers_ > 0;
      const auto wait = busy ? WaitMillis(pacer_.WaitBeforeRead(Clock::now())) : kIdleWait;
      const bool no_wait = busy && wait.count() == 0;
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
    const bool sweep = now - last_sweep >= kSweepInterval;
    if (!touched_.empty() || !events_.empty() || sweep || now - last_refresh >= kRefreshInterval) {
      last_refresh = now;
      if (sweep) last_sweep = now;
      Attempt(refreshing, pause, [&] {
        Refresh(sweep);
        ProcessDeletes(false);
        return true;
      });
    }
    bool may_read = writers_ > 0;
    if (may_read && start_runs_ > 0) {
      --start_runs_;
    } else if (may_read && pacer_.WaitBeforeRead(now) > Clock::duration::zero()) {
      may_read = false;
    }
    if (may_read) {
      Attempt(running, pause, [&] { return aria2::run(session_, aria2::RUN_ONCE) >= 0; });
      // Under a limit the bytes this call read are charged before the next call, unless the credit
      // covers the most it can have read (a buffer per connection): then reading them back waits for
      // the next refresh, which spares a slow download's every packet a reading of every download.
      if (pacer_.limited()) {
        unread_bound_ += read_bound_;
        if (!pacer_.Covers(unread_bound_, Clock::now())) {
          Attempt(refreshing, pause, [&] {
            Refresh();
            return true;
          });
        }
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
  // What a command changes is read back and published at the next refresh: the download the task
  // followed before and the one it follows after.
  Touch(shares_.ShareOf(command.handle));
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
  Touch(shares_.ShareOf(command.handle));
}

bool Aria2Driver::AddDownload(ShareId share, Download& download) {
  // Made by MakeDownload, which has checked its address: it has neither run nor ended.
  download.held = false;
  Download::RunState& run = download.run();
  run.slow = SlowWatch(slow_window_, kSlowBytesPerSecond);
  // Known once aria2 writes it (and read back from aria2 then).
  if (!download.safe_name.empty()) {
    run.path = ComparablePath(JoinPath(download.params.save_path, download.safe_name));
  }
  aria2::A2Gid gid = 0;
  if (aria2::addUri(session_, &gid, {download.params.url},
                    DownloadOptions(download.params, download.safe_name)) != 0) {
    return false;
  }
  // aria2 accepts some addresses it cannot parse without making a download of them.
  if (StateOf(gid) == DownloadState::kNoDownload) return false;
  download.gid = gid;
  download.has_gid = true;
  share_of_gid_[gid] = share;
  // It waits in aria2's queue and starts at the next run().
  Unpause(share, download);
  return true;
}

void Aria2Driver::Unpause(ShareId share, Download& download) {
  const aria2::A2Gid gid = download.gid;
  Grant(download);
  aria2::unpauseDownload(session_, gid);  // a paused download now waits; a waiting one stays so
  if (!download.listed_active) SetState(share, download, DownloadState::kWaiting);
  start_runs_ = kStartRuns;
  // With nothing else downloading, aria2's next run() would sleep a whole second in its event poll
  // before it looks at its queue. A pause makes aria2 skip that sleep, and pausing a waiting download
  // takes effect at once, so pausing and unpausing it again starts it without the delay.
  if (aria2::pauseDownload(session_, gid) == 0) aria2::unpauseDownload(session_, gid);
}

void Aria2Driver::ApplyDelTempFile(const TaskParams& params) {
  PendingDelete pending;
  pending.path = JoinPath(params.save_path, SafeFileName(params.file_name));
  pending.comparable = ComparablePath(pending.path);
  pending.file_key = FileKey(pending.path);
  // Another task still follows a download of this file: the file is its.
  if (FileInUse(pending.file_key)) return;
  pending.writers = WritersOf(pending);
  deletes_.push_back(std::move(pending));
  ProcessDeletes(false);
}

std::vector<aria2::A2Gid> Aria2Driver::WritersOf(const PendingDelete& pending) const {
  std::vector<aria2::A2Gid> writers;
  const auto [first, last] = by_file_.equal_range(pending.file_key);
  for (auto it = first; it != last; ++it) {
    const auto found = downloads_.find(it->second);
    if (found == downloads_.end()) continue;
    const Download& download = found->second;
    if (download.has_gid && download.run_state && download.run_state->path == pending.comparable &&
        Writes(StateOf(download.gid))) {
      writers.push_back(download.gid);
    }
  }
  return writers;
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
      if (!WritersOf(*it).empty() || FileInUse(it->file_key)) {
        it = deletes_.erase(it);
        continue;
      }
    }
    DeleteTempFiles(it->path);
    it = deletes_.erase(it);
  }
}

}  // namespace morvalin::p2p
