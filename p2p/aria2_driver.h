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
// its progress. A download never writes a file that is not its own (p2p/free_names.h).
#include <aria2/aria2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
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
  // One aria2 download, followed by the tasks of one share.
  struct Download {
    TaskParams params;      // of the task that made it
    std::string safe_name;  // the name it writes: the one asked for, or the next free one
    std::string file_key;   // FileKey of the file it writes
    bool has_gid = false;
    aria2::A2Gid gid = 0;
    std::string path;  // comparable form of the file it writes
    DownloadState state = DownloadState::kNoDownload;
    std::int64_t written_back = 0;  // bytes completed when writeback was last started
    // The lengths last read while it was active, to count what it delivers; unset while not active.
    bool counting = false;
    std::int64_t counted_completed = 0;
    std::int64_t counted_total = 0;
    bool settled = false;  // finished, failed or removed, and published as such
    SlowWatch slow;
    bool too_slow = false;  // removed for sending almost nothing: its end is published as that failure
  };
  // Temporary files to remove once the downloads that wrote them have stopped.
  struct PendingDelete {
    std::string path;
    std::string comparable;
    std::vector<aria2::A2Gid> writers;
  };

  void Apply(Command& command);
  // The task commands (aria2_driver_tasks.cpp).
  void ApplyAdd(std::uint32_t handle, TaskParams params);
  void ApplyStart(std::uint32_t handle);
  void ApplyStop(std::uint32_t handle);
  void ApplyDelete(std::uint32_t handle);
  // Makes the download of a new share under the name it may write (p2p/free_names.h); on failure the
  // share's tasks have failed for good.
  bool MakeDownload(ShareId share, TaskParams params, bool paused);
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
  bool AddDownload(Download& download, bool paused);
  void Unpause(aria2::A2Gid gid);
  DownloadState StateOf(aria2::A2Gid gid) const;
  // Reads every download's state from aria2 and publishes it; with `writers_only`, only those of the
  // downloads that were active or waiting (the others change only by a command, and are read then).
  void Refresh(bool writers_only = false);
  // Removes a running download whose server sends almost nothing; its end is then told as too slow.
  void WatchForTrickle(Download& download, Snapshot& snapshot);
  void ProcessDeletes(bool session_ended);
  void Finish();

  DownloadTable& table_;
  std::function<void()> on_session_;
  aria2::Session* session_ = nullptr;
  SharedDownloads shares_;
  std::map<ShareId, Download> downloads_;
  std::vector<PendingDelete> deletes_;
  bool busy_ = false;
  DeliveryPacer pacer_;
  std::chrono::seconds slow_window_ = SlowWindow();
  int start_runs_ = 0;       // calls to aria2 still to make at once for a start
  bool event_seen_ = false;  // set by aria2's event callback, during run()
};

}  // namespace morvalin::p2p
