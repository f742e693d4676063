#pragma once
// The engine thread: it owns the aria2 session for its whole life (aria2 may only be called from this
// thread), applies the commands queued in the download table in order, keeps aria2 running while anything
// downloads, and publishes each download's state.
//
// While a download is active it calls aria2's run(RUN_ONCE) back to back (each call returns after one
// event poll); under a speed limit it calls it only as often as the pacer allows, and waits on the
// download table in between. With nothing active it does not call run at all, which would block for
// about a second, and waits on the download table instead. Either wait ends at once for a queued
// command.
//
// Tasks that name the same address and the same file in the same directory follow one download
// (p2p/shared_downloads.h): the download runs while any of them wants it, and every one of them is told
// its progress. A download never writes a file that is not its own (p2p/free_names.h), and one whose
// server sends almost nothing fails (p2p/slow_watch.h).
//
// Its work and memory follow the downloads that run, not the queue. aria2 copies its whole option table
// into every download it holds, so a download that has not run yet stays with the engine, paused or in
// the engine's own queue, and is handed to aria2 only when one of the kMaxConcurrentDownloads places is
// free (p2p/host_connections.h); the queue keeps the order in which the tasks were started. A refresh
// reads back only the downloads aria2 runs now and those a command or one of aria2's download events
// (start, pause, stop, complete, error) has named since the last one; queued and paused downloads change
// only that way. A slow sweep looks at a few of the others now and then, in turn, in case aria2 changed
// one without saying so.
#include <aria2/aria2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "p2p/delivery_pacer.h"
#include "p2p/download_table.h"
#include "p2p/shared_downloads.h"
#include "p2p/slow_watch.h"

namespace morvalin::p2p {

class Aria2Driver {
 public:
  // `on_session` is called on the engine thread once the aria2 session exists.
  Aria2Driver(DownloadTable& table, std::function<void()> on_session);
  Aria2Driver(const Aria2Driver&) = delete;
  Aria2Driver& operator=(const Aria2Driver&) = delete;

  // Runs until the table asks to stop, then lets aria2 save its control files and ends the session.
  void Run();

 private:
  // The downloads on one host that are active or waiting, and how many of them hold more than a shared
  // number of connections.
  struct HostLoad {
    int writers = 0;
    int wide = 0;
    // Downloads the queue hands over in the same pass and that are not writers yet: a download that
    // starts together with others on its host shares the host from its first connection on.
    int coming = 0;
  };
  // One aria2 download, followed by the tasks of one share.
  struct Download {
    // What only a download handed to aria2 (running or paused there) uses: made when it is handed over,
    // so that a long queue of downloads waiting with the engine does not carry it.
    struct RunState {
      std::string path;               // comparable form of the file it writes
      int granted = 0;                // connections it may open; 0 before its first start
      std::int64_t written_back = 0;  // bytes completed when writeback was last started
      // The lengths last read while it was active, to count what it delivers; unset while not active.
      bool counting = false;
      std::int64_t counted_completed = 0;
      std::int64_t counted_total = 0;
      SlowWatch slow;
      bool too_slow = false;  // removed for sending almost nothing: its end is published as that failure
    };

    TaskParams params;      // of the task that made it (without the name as given, once it has one)
    std::string safe_name;  // the name it writes: the one asked for, or the next free one
    std::string file_key;   // FileKey of the file it writes
    bool has_gid = false;
    aria2::A2Gid gid = 0;
    // Not handed to aria2 yet: it waits with the engine, paused or (with `queued`) for its turn.
    bool held = false;
    // In the engine's queue for a place among the running downloads; `ticket` tells its latest entry
    // there from earlier ones a stop has made void.
    bool queued = false;
    std::uint64_t ticket = 0;
    DownloadState state = DownloadState::kNoDownload;
    Snapshot snapshot;           // what its tasks were last told
    std::uint64_t visited = 0;   // the refresh that last read it
    bool listed_active = false;  // in active_
    bool settled = false;        // finished, failed or removed, and published as such
    // The load of the host it downloads from (p2p/host_connections.h); set when it is made.
    HostLoad* host = nullptr;
    // What its control file said of the bytes on disk, read once while aria2 knows nothing of them.
    bool disk_progress_read = false;
    std::int64_t disk_total = 0;
    std::int64_t disk_completed = 0;
    std::unique_ptr<RunState> run_state;

    RunState& run() {
      if (!run_state) run_state = std::make_unique<RunState>();
      return *run_state;
    }
    int granted() const { return run_state ? run_state->granted : 0; }
  };
  // Temporary files to remove once the downloads that wrote them have stopped.
  struct PendingDelete {
    std::string path;
    std::string comparable;
    std::string file_key;
    std::vector<aria2::A2Gid> writers;
  };

  void Apply(Command& command);
  // A paused or waiting download that has not run in this session reports no lengths of its own: it
  // shows what its control file says is on disk instead.
  void ShowBytesOnDisk(Download& download, Snapshot& snapshot);
  // The task commands (aria2_driver_tasks.cpp).
  void ApplyAdd(std::uint32_t handle, TaskParams params);
  void ApplyStart(std::uint32_t handle);
  void ApplyStop(std::uint32_t handle);
  void ApplyDelete(std::uint32_t handle);
  // Makes the download of a new share under the name it may write (p2p/free_names.h), held by the
  // engine: paused, or queued to run. On failure the share's tasks have failed for good.
  bool MakeDownload(ShareId share, TaskParams params, bool run);
  // Whether a download other than `share`'s writes `directory`/`name` for this session: one that may
  // still change, or one of another address that left its partial file there (not this address's to
  // continue).
  bool WrittenByAnother(const std::string& directory, const std::string& name, const std::string& url,
                        ShareId share) const;
  // Whether a download that may still change writes the file `file_key`.
  bool FileInUse(const std::string& file_key) const;
  // Starts a task whose download has failed again: it follows the open download for its file, or
  // makes a new one.
  void Retry(std::uint32_t handle, ShareId failed_share);
  // Tells every task of `share` what its download has done; closes the share once it has ended.
  void PublishShare(ShareId share, const Snapshot& snapshot);
  void ApplyDelTempFile(const TaskParams& params);
  // The downloads aria2 has that write the pending delete's file now.
  std::vector<aria2::A2Gid> WritersOf(const PendingDelete& pending) const;
  // Hands the download to aria2 to run now; false when aria2 does not take it.
  bool AddDownload(ShareId share, Download& download);
  // The download is to run: it takes its turn in the engine's queue.
  void Enqueue(ShareId share, Download& download);
  // The download is no longer to run; it keeps what it has.
  void Dequeue(Download& download);
  // Hands queued downloads to aria2 (a new download, or one paused in aria2) while places are free.
  void Admit();
  // The share's download could not be made: its tasks have failed for good, with `fail_code`.
  void FailShare(ShareId share, std::int32_t fail_code);
  void Unpause(ShareId share, Download& download);
  DownloadState StateOf(aria2::A2Gid gid) const;
  // Records what aria2 says of a download's state, keeping the count of writing downloads and the list
  // of active ones.
  void SetState(ShareId share, Download& download, DownloadState state);
  // Adds (`sign` 1) or takes away (-1) what a download counts for while it writes: the number of
  // writers and its host's load.
  void Count(const Download& download, int sign);
  // Tells aria2 how many connections the download may open, as its host's load allows.
  void Grant(Download& download);
  // The download of `share` is to be read back at the next refresh.
  void Touch(ShareId share);
  // Reads back the active downloads and those touched or named by an event since the last refresh, and
  // publishes them; with `sweep`, also the next few of the others.
  void Refresh(bool sweep = false);
  void Visit(ShareId share, Download& download, std::int64_t& delivered);
  void Sweep();
  // Removes a running download whose server sends almost nothing; its end is then told as too slow.
  void WatchForTrickle(Download& download, Snapshot& snapshot);
  void ProcessDeletes(bool session_ended);
  void Finish();

  DownloadTable& table_;
  std::function<void()> on_session_;
  aria2::Session* session_ = nullptr;
  SharedDownloads shares_;
  std::map<ShareId, Download> downloads_;
  // The downloads by the file they write (a view of their own `file_key`, which a map keeps in place),
  // so that choosing a name or deleting a file does not go through every download.
  std::unordered_multimap<std::string_view, ShareId> by_file_;
  std::vector<PendingDelete> deletes_;
  // Never erased, so that a download keeps a pointer to its host's entry (there are few hosts).
  std::unordered_map<std::string, HostLoad> hosts_;
  std::unordered_map<aria2::A2Gid, ShareId> share_of_gid_;
  std::vector<ShareId> active_;  // downloads aria2 runs now (a handful)
  // Downloads waiting for a place among the running ones, first started first; an entry whose ticket
  // is no longer its download's is skipped.
  std::deque<std::pair<ShareId, std::uint64_t>> run_queue_;
  std::uint64_t next_ticket_ = 0;
  std::vector<ShareId> admitted_;       // Admit's list, kept to reuse its memory
  std::vector<ShareId> touched_;        // named by a command since the last refresh
  std::vector<aria2::A2Gid> events_;    // named by aria2's event callback, during run()
  std::vector<ShareId> visiting_;       // the refresh's list, kept to reuse its memory
  std::vector<std::uint32_t> members_;  // the tasks being published to, likewise
  std::uint64_t refresh_count_ = 0;
  ShareId sweep_next_ = 0;         // where the slow sweep goes on
  std::int64_t read_bound_ = 0;    // the most one call to aria2 may read
  std::int64_t unread_bound_ = 0;  // the most read since the last refresh
  int writers_ = 0;                // downloads active or waiting in aria2
  DeliveryPacer pacer_;
  std::chrono::seconds slow_window_ = SlowWindow();
  int start_runs_ = 0;  // calls to aria2 still to make at once for a start
};

}  // namespace morvalin::p2p
