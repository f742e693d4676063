#pragma once
// Which tasks follow which download: tasks with the same key (the engine makes it of the file's
// normalised path and the address, so only the same address for the same file shares) share one
// download, so the file is fetched once and every such task reports its progress and its end.
//
// A share is open while its download may still change; an open share is found by its key, and a task
// made with that key while it is open joins it instead of starting a download of its own. The download is to
// run while any member wants it running, and to be removed once the last member has left (been deleted). When
// the download has ended (finished, failed or removed) the share is closed: its members stay with it and
// report that end, and the next task for the file starts a new share. A task with an empty key (its file is
// not known beforehand, or it may be renamed) always gets a share of its own.
//
// Bookkeeping only, nothing of aria2: the engine thread keeps one per session and makes, pauses and
// removes the downloads as these answers say. Not thread-safe.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvalin::p2p {

using ShareId = std::uint64_t;  // never 0, never reused

class SharedDownloads {
 public:
  struct Joined {
    ShareId share = 0;
    bool made = false;  // a new share: its download is still to be made
  };

  // `task` follows the open share for `key`, or a new one. A task already in a share leaves it first.
  // A new member does not want the download running until SetWantsRunning says so.
  Joined Join(std::uint32_t task, const std::string& key);
  // Takes `task` out of its share. True when that left the share without members: its download is
  // then to be removed, and the share is closed.
  bool Leave(std::uint32_t task);
  void SetWantsRunning(std::uint32_t task, bool wants);
  // The download has ended: no task joins the share any more.
  void Close(ShareId share);

  // The share of `task`, 0 when it has none (never joined, or deleted).
  ShareId ShareOf(std::uint32_t task) const;
  // Whether any member of `share` wants its download running.
  bool WantsRunning(ShareId share) const;
  std::vector<std::uint32_t> Members(ShareId share) const;
  // The same into `members`, reusing its memory.
  void MembersInto(ShareId share, std::vector<std::uint32_t>& members) const;
  const std::string& KeyOf(ShareId share) const;
  bool IsOpen(ShareId share) const;
  // Whether a task still follows an open share for `key`.
  bool InUse(const std::string& key) const;

 private:
  struct Share {
    std::string key;
    std::map<std::uint32_t, bool> members;  // task -> wants the download running
    bool open = true;
  };

  std::map<ShareId, Share> shares_;
  // Keyed by a view of the open share's own key (a map keeps its entries in place), not a copy of it:
  // a queue of thousands of tasks keeps each key once.
  std::map<std::string_view, ShareId, std::less<>> open_by_key_;
  std::map<std::uint32_t, ShareId> share_of_;
  ShareId next_id_ = 1;
};

}  // namespace morvalin::p2p
