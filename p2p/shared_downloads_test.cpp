#include "p2p/shared_downloads.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvalin::p2p {
namespace {

using Tasks = std::vector<std::uint32_t>;

TEST(SharedDownloadsTest, TasksForOneFileFollowOneDownloadOthersGetTheirOwn) {
  SharedDownloads shares;
  const auto first = shares.Join(1, "/music/a.mp3");
  const auto second = shares.Join(2, "/music/a.mp3");
  const auto other = shares.Join(3, "/music/b.mp3");
  const auto unnamed = shares.Join(4, "");
  const auto unnamed_too = shares.Join(5, "");
  EXPECT_TRUE(first.made);
  EXPECT_FALSE(second.made);
  EXPECT_EQ(second.share, first.share);
  EXPECT_TRUE(other.made);
  EXPECT_NE(other.share, first.share);
  // A task without a key never shares, not even with another one without a key.
  EXPECT_TRUE(unnamed.made);
  EXPECT_TRUE(unnamed_too.made);
  EXPECT_NE(unnamed.share, unnamed_too.share);
  EXPECT_FALSE(shares.InUse(""));

  EXPECT_EQ(shares.Members(first.share), (Tasks{1, 2}));
  EXPECT_EQ(shares.ShareOf(2), first.share);
  EXPECT_EQ(shares.ShareOf(99), 0u);
  EXPECT_EQ(shares.KeyOf(first.share), "/music/a.mp3");
  EXPECT_TRUE(shares.InUse("/music/a.mp3"));
}

TEST(SharedDownloadsTest, DownloadRunsWhileAnyMemberWantsIt) {
  SharedDownloads shares;
  const ShareId share = shares.Join(1, "/f").share;
  shares.Join(2, "/f");
  EXPECT_FALSE(shares.WantsRunning(share));  // created paused
  shares.SetWantsRunning(1, true);
  shares.SetWantsRunning(2, true);
  shares.SetWantsRunning(1, false);
  EXPECT_TRUE(shares.WantsRunning(share));  // 2 still wants it
  shares.SetWantsRunning(2, false);
  EXPECT_FALSE(shares.WantsRunning(share));
  shares.SetWantsRunning(2, true);
  EXPECT_FALSE(shares.Leave(2));  // 1 is left: the download stays
  EXPECT_FALSE(shares.WantsRunning(share));
  EXPECT_EQ(shares.Members(share), (Tasks{1}));
  EXPECT_TRUE(shares.InUse("/f"));  // a paused task still holds the file
}

TEST(SharedDownloadsTest, LastMemberLeavingRemovesTheDownloadAndFreesTheFile) {
  SharedDownloads shares;
  const ShareId share = shares.Join(1, "/f").share;
  shares.Join(2, "/f");
  EXPECT_FALSE(shares.Leave(1));
  EXPECT_TRUE(shares.Leave(2));
  EXPECT_FALSE(shares.Leave(2));  // already out
  EXPECT_FALSE(shares.InUse("/f"));
  EXPECT_EQ(shares.ShareOf(2), 0u);
  EXPECT_TRUE(shares.Members(share).empty());
  // The next task for the file makes a download of its own, never the removed one again.
  const auto next = shares.Join(3, "/f");
  EXPECT_TRUE(next.made);
  EXPECT_NE(next.share, share);
}

TEST(SharedDownloadsTest, EndedDownloadKeepsItsMembersButTakesNoNewOnes) {
  SharedDownloads shares;
  const ShareId ended = shares.Join(1, "/f").share;
  shares.Join(2, "/f");
  shares.Close(ended);
  EXPECT_FALSE(shares.IsOpen(ended));
  EXPECT_FALSE(shares.InUse("/f"));
  EXPECT_EQ(shares.Members(ended), (Tasks{1, 2}));  // both report how it ended

  const auto fresh = shares.Join(3, "/f");
  EXPECT_TRUE(fresh.made);
  EXPECT_TRUE(shares.IsOpen(fresh.share));
  // Task 1 tries again and follows the open download; 2 keeps the ended one.
  const auto retried = shares.Join(1, "/f");
  EXPECT_FALSE(retried.made);
  EXPECT_EQ(retried.share, fresh.share);
  EXPECT_EQ(shares.Members(fresh.share), (Tasks{1, 3}));
  EXPECT_EQ(shares.Members(ended), (Tasks{2}));
  // Leaving an ended share removes no download: it has none running.
  EXPECT_FALSE(shares.Leave(2));
  // Closing an ended share again, or an unknown one, changes nothing.
  shares.Close(ended);
  shares.Close(12345);
  EXPECT_TRUE(shares.InUse("/f"));
}

}  // namespace
}  // namespace morvalin::p2p
