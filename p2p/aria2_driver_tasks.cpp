// The engine thread's task commands: create, start, stop and delete, applied to the downloads that the
// tasks share.
#include <algorithm>
#include <utility>

#include "base/debug_log.h"
#include "engine_api/p2p.h"
#include "p2p/address_syntax.h"
#include "p2p/aria2_driver.h"
#include "p2p/aria2_options.h"
#include "p2p/control_file.h"
#include "p2p/file_names.h"
#include "p2p/free_names.h"
#include "p2p/host_connections.h"

namespace morvalin::p2p {
namespace {

// What tasks must have in common to share a download: the file they name and the address, unless they
// let the engine choose another name (then two such tasks get two files) or name none (then the
// address gives the name). Two addresses never share a file.
std::string ShareKey(const TaskParams& params, const std::string& safe_name) {
  if (safe_name.empty() || !params.disable_auto_rename) return {};
  return FileKey(JoinPath(params.save_path, safe_name)) + '\n' + params.url;
}

}  // namespace

void Aria2Driver::ApplyAdd(std::uint32_t handle, TaskParams params) {
  const SharedDownloads::Joined joined =
      shares_.Join(handle, ShareKey(params, SafeFileName(params.file_name)));
  // A task that follows a download hears of its progress at the refresh after this command; the name
  // it writes is known at once.
  if (joined.made) {
    MakeDownload(joined.share, std::move(params), /*run=*/false);
  } else if (auto it = downloads_.find(joined.share); it != downloads_.end()) {
    table_.SetFileName({handle}, it->second.safe_name);
  }
}

bool Aria2Driver::MakeDownload(ShareId share, TaskParams params, bool run) {
  Download& download = downloads_[share];
  download.params = std::move(params);
  download.safe_name = SafeFileName(download.params.file_name);
  download.host = &hosts_[HostKey(download.params.url)];
  std::int32_t fail_code = XL_FAIL_UNKNOWN;
  download.params.resume = false;  // continued only when the file is this engine's own partial download
  if (!download.safe_name.empty()) {
    const std::string& directory = download.params.save_path;
    const NameChoice choice = ChooseFileName(directory, download.safe_name, [&](const std::string& name) {
      return WrittenByAnother(directory, name, download.params.url, share);
    });
    if (choice.name != download.safe_name) {
      DebugLog("p2p engine",
               download.safe_name + " -> " + (choice.name.empty() ? "(none free)" : choice.name));
    }
    download.safe_name = choice.name;
    download.params.resume = choice.verdict == NameVerdict::kOurs;
    if (choice.verdict == NameVerdict::kNoneFree) fail_code = XL_FAIL_FILE_IN_USE;
  }
  if (!download.safe_name.empty()) {
    download.file_key = FileKey(JoinPath(download.params.save_path, download.safe_name));
    by_file_.emplace(download.file_key, share);
    table_.SetFileName(shares_.Members(share), download.safe_name);
    // The name as given is not needed again: a retry takes the name this download writes. A queue of
    // thousands of tasks keeps one copy of each title fewer.
    std::string().swap(download.params.file_name);
  }
  if (fail_code != XL_FAIL_UNKNOWN || !session_ || !IsSupportedUrl(download.params.url) ||
      !HostPartSplits(download.params.url)) {
    FailShare(share, fail_code);
    return false;
  }
  download.held = true;
  if (run) Enqueue(share, download);
  return true;
}

void Aria2Driver::FailShare(ShareId share, std::int32_t fail_code) {
  shares_.Close(share);
  for (std::uint32_t task : shares_.Members(share)) table_.MarkAddFailed(task, fail_code);
}

void Aria2Driver::Enqueue(ShareId share, Download& download) {
  if (download.queued) return;
  download.queued = true;
  download.ticket = ++next_ticket_;
  run_queue_.emplace_back(share, download.ticket);
  Touch(share);
}

void Aria2Driver::Dequeue(Download& download) {
  // Its entry stays in the queue and is skipped when its turn comes.
  download.queued = false;
}

void Aria2Driver::Admit() {
  // First the downloads that get a place now, each counted as coming to its host, so that the first
  // of several on one host does not open a single download's full number of connections.
  admitted_.clear();
  while (writers_ + static_cast<int>(admitted_.size()) < kMaxConcurrentDownloads && !run_queue_.empty()) {
    const auto [share, ticket] = run_queue_.front();
    run_queue_.pop_front();
    auto it = downloads_.find(share);
    if (it == downloads_.end() || !it->second.queued || it->second.ticket != ticket) continue;
    it->second.queued = false;
    ++it->second.host->coming;
    admitted_.push_back(share);
  }
  for (ShareId share : admitted_) {
    Download& download = downloads_[share];
    --download.host->coming;
    Touch(share);
    if (download.has_gid) {
      Unpause(share, download);
    } else if (!AddDownload(share, download)) {
      FailShare(share, XL_FAIL_UNKNOWN);
    }
  }
}

bool Aria2Driver::WrittenByAnother(const std::string& directory, const std::string& name,
                                   const std::string& url, ShareId share) const {
  const auto [first, last] = by_file_.equal_range(FileKey(JoinPath(directory, name)));
  for (auto it = first; it != last; ++it) {
    const ShareId other = it->second;
    if (other == share) continue;
    if (shares_.IsOpen(other)) return true;
    const auto download = downloads_.find(other);
    if (download != downloads_.end() && download->second.params.url != url &&
        LookAtName(directory, name) == NameVerdict::kOurs) {
      return true;
    }
  }
  return false;
}

bool Aria2Driver::FileInUse(const std::string& file_key) const {
  const auto [first, last] = by_file_.equal_range(file_key);
  return std::any_of(first, last, [&](const auto& entry) { return shares_.IsOpen(entry.second); });
}

void Aria2Driver::ApplyStart(std::uint32_t handle) {
  const ShareId share = shares_.ShareOf(handle);
  auto it = downloads_.find(share);
  if (share == 0 || it == downloads_.end() || (!it->second.has_gid && !it->second.held)) {
    table_.StartApplied(handle, false);
    return;
  }
  shares_.SetWantsRunning(handle, true);
  if (it->second.held) {
    Enqueue(share, it->second);
    table_.StartApplied(handle, false);
    return;
  }
  const DownloadState state = StateOf(it->second.gid);
  bool made_new = false;
  if (state == DownloadState::kPaused) {
    Enqueue(share, it->second);
  } else if (state == DownloadState::kWaiting) {
    Unpause(share, it->second);
  } else if (state == DownloadState::kActive) {
    // A pause may still be under way; once it has paused, Refresh puts it in the queue.
  } else if (state == DownloadState::kError || state == DownloadState::kRemoved ||
             state == DownloadState::kNoDownload) {
    made_new = true;
    Retry(handle, share);
  }
  table_.StartApplied(handle, made_new);
}

void Aria2Driver::Retry(std::uint32_t handle, ShareId failed_share) {
  // The failed download's other tasks keep the failure they were told of; this one tries again,
  // resuming from what is on disk.
  shares_.Close(failed_share);
  const std::string key = shares_.KeyOf(failed_share);
  // It keeps the name its failed download wrote, so that it continues its own partial file.
  TaskParams params = downloads_[failed_share].params;
  if (!downloads_[failed_share].safe_name.empty()) params.file_name = downloads_[failed_share].safe_name;
  const SharedDownloads::Joined joined = shares_.Join(handle, key);
  shares_.SetWantsRunning(handle, true);
  if (joined.made) {
    MakeDownload(joined.share, std::move(params), /*run=*/true);
    return;
  }
  auto it = downloads_.find(joined.share);
  if (it == downloads_.end()) return;
  if (it->second.held) {
    Enqueue(joined.share, it->second);
    return;
  }
  if (!it->second.has_gid) return;
  const DownloadState state = StateOf(it->second.gid);
  if (state == DownloadState::kPaused) {
    Enqueue(joined.share, it->second);
  } else if (state == DownloadState::kWaiting) {
    Unpause(joined.share, it->second);
  }
}

void Aria2Driver::ApplyStop(std::uint32_t handle) {
  shares_.SetWantsRunning(handle, false);
  const ShareId share = shares_.ShareOf(handle);
  auto it = downloads_.find(share);
  // The download keeps running while another of its tasks wants it.
  if (share == 0 || it == downloads_.end() || shares_.WantsRunning(share)) return;
  Dequeue(it->second);
  if (!it->second.has_gid) return;
  if (Writes(StateOf(it->second.gid))) aria2::pauseDownload(session_, it->second.gid);
}

void Aria2Driver::ApplyDelete(std::uint32_t handle) {
  const ShareId share = shares_.ShareOf(handle);
  const bool last = shares_.Leave(handle);
  auto it = downloads_.find(share);
  if (share == 0 || it == downloads_.end()) return;
  Download& download = it->second;
  if (last || !shares_.WantsRunning(share)) Dequeue(download);
  if (download.held) {
    // aria2 never knew it: it ends here, with nothing to tell (its last task has gone).
    if (last) {
      download.held = false;
      download.settled = true;
      shares_.Close(share);
    }
    return;
  }
  if (!it->second.has_gid) return;
  const DownloadState state = StateOf(it->second.gid);
  if (state == DownloadState::kNoDownload || Settled(state)) return;
  if (last) {
    aria2::removeDownload(session_, it->second.gid, true);
  } else if (!shares_.WantsRunning(share) && Writes(state)) {
    // The task that kept it running has gone; the others are paused.
    aria2::pauseDownload(session_, it->second.gid);
  }
}

void Aria2Driver::PublishShare(ShareId share, const Snapshot& snapshot) {
  shares_.MembersInto(share, members_);
  table_.Publish(members_, snapshot);
  if (Settled(snapshot.state)) shares_.Close(share);
}

void Aria2Driver::ShowBytesOnDisk(Download& download, Snapshot& snapshot) {
  if (snapshot.state != DownloadState::kPaused && snapshot.state != DownloadState::kWaiting) return;
  if (snapshot.total_size != 0 || snapshot.completed != 0 || download.safe_name.empty()) return;
  if (!download.disk_progress_read) {
    download.disk_progress_read = true;
    if (const auto progress =
            ReadControlFileProgress(JoinPath(download.params.save_path, download.safe_name))) {
      download.disk_total = progress->total;
      download.disk_completed = progress->completed;
    }
  }
  snapshot.total_size = download.disk_total;
  snapshot.completed = download.disk_completed;
}

}  // namespace morvalin::p2p
