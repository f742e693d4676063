/*
 * Tracks which tasks follow which download through three maps kept in step: shares by id, the open
 * share for each non-empty key, and the share of each task. Join and Leave change all three, while
 * Close only takes a share out of the key lookup.
 */
#include "p2p/shared_downloads.h"

namespace morvalin::p2p {

SharedDownloads::Joined SharedDownloads::Join(std::uint32_t task, const std::string& key) {
  // When the task was the only member of an open share, Leave closes and erases it, so Join(1,
  // "/f") by the sole member of share 1 makes a new share 2.
  Leave(task);
  Joined joined;
  auto open = key.empty() ? open_by_key_.end() : open_by_key_.find(key);
  if (open != open_by_key_.end()) {
    joined.share = open->second;
  } else {
    joined.share = next_id_++;
    joined.made = true;
    Share& share = shares_[joined.share];
    share.key = key;
    // The view is of share.key, the string inside the map node, not of the parameter, so it stays
    // valid as long as the share.
    if (!key.empty()) open_by_key_.emplace(share.key, joined.share);
  }
  shares_[joined.share].members[task] = false;
  share_of_[task] = joined.share;
  return joined;
}

bool SharedDownloads::Leave(std::uint32_t task) {
  auto it = share_of_.find(task);
  if (it == share_of_.end()) return false;
  const ShareId id = it->second;
  share_of_.erase(it);
  Share& share = shares_[id];
  share.members.erase(task);
  if (!share.members.empty()) return false;
  // Nobody follows the share any more: its download goes, and so does the share once it is closed.
  const bool was_open = share.open;
  // Close must come before erase, because open_by_key_ holds a view into share.key. A closed share
  // has no download left to remove.
  Close(id);
  shares_.erase(id);
  return was_open;
}

void SharedDownloads::SetWantsRunning(std::uint32_t task, bool wants) {
  auto it = share_of_.find(task);
  if (it != share_of_.end()) shares_[it->second].members[task] = wants;
}

void SharedDownloads::Close(ShareId id) {
  auto it = shares_.find(id);
  if (it == shares_.end() || !it->second.open) return;
  it->second.open = false;
  auto open = open_by_key_.find(it->second.key);
  if (open != open_by_key_.end() && open->second == id) open_by_key_.erase(open);
}

ShareId SharedDownloads::ShareOf(std::uint32_t task) const {
  auto it = share_of_.find(task);
  // 0 can mean no share because ids start at 1.
  return it == share_of_.end() ? 0 : it->second;
}

bool SharedDownloads::WantsRunning(ShareId id) const {
  auto it = shares_.find(id);
  if (it == shares_.end()) return false;
  for (const auto& [task, wants] : it->second.members) {
    if (wants) return true;
  }
  return false;
}

std::vector<std::uint32_t> SharedDownloads::Members(ShareId id) const {
  std::vector<std::uint32_t> members;
  MembersInto(id, members);
  return members;
}

void SharedDownloads::MembersInto(ShareId id, std::vector<std::uint32_t>& members) const {
  members.clear();
  auto it = shares_.find(id);
  if (it == shares_.end()) return;
  for (const auto& [task, wants] : it->second.members) members.push_back(task);
}

const std::string& SharedDownloads::KeyOf(ShareId id) const {
  static const std::string kNone;
  auto it = shares_.find(id);
  // The static empty string keeps the returned reference valid for an unknown id.
  return it == shares_.end() ? kNone : it->second.key;
}

bool SharedDownloads::IsOpen(ShareId id) const {
  auto it = shares_.find(id);
  return it != shares_.end() && it->second.open;
}

bool SharedDownloads::InUse(const std::string& key) const {
  return !key.empty() && open_by_key_.count(key) > 0;
}

}  // namespace morvalin::p2p
