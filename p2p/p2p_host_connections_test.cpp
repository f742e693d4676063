// The real p2p.so against one host: a download alone opens several connections, and eight downloads
// together, started one after another or all at once, never hold more than the host's share open.
// Connections are counted at the fixture server while the downloads run; nothing here asserts a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"
#include "testsupport/fixture_server.h"
#include "testsupport/open_connections.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;

constexpr int kDownloads = 8;
constexpr int kHostConnections = 16;  // the most one host is to see at once
constexpr int kOneDownloadConnections = 8;

class P2pHostConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(P2p().error.empty()) << P2p().error;
    ASSERT_GT(server_.Port(), 0);
    // Slow on each connection, and long enough to be split: each download stays running while it is
    // watched.
    const std::string data = PatternData(16 * 1024 * 1024, 31);
    for (int i = 0; i < kDownloads; ++i) server_.ServeData(Path(i), data, 64 * 1024);
  }
  void TearDown() override { P2p().UnInit(); }

  static std::string Path(int i) { return "/track" + std::to_string(i) + ".mp3"; }
  std::uint32_t CreateAndStart(int i) {
    ParamBlock block(U16(server_.Url(Path(i))), U16("track" + std::to_string(i) + ".mp3"), dir_.u16string());
    const std::uint32_t handle = P2p().CreateTask(block.data());
    EXPECT_EQ(P2p().StartTask(handle), 1);
    return handle;
  }
  // Watches the server until every download has received data and each has been seen so a few times
  // more; returns the most connections open at once meanwhile.
  int MostConnectionsUntilAllReceive(const std::vector<std::uint32_t>& handles) {
    int most = 0;
    int rounds_after = 0;
    WaitUntil([&] {
      most = std::max(most, OpenConnections(server_.Port()));
      const bool all = std::all_of(handles.begin(), handles.end(),
                                   [](std::uint32_t h) { return Query(h).nTotalDownload() > 0; });
      if (all) ++rounds_after;
      return rounds_after > 100;
    });
    return most;
  }

  // Enough threads for every connection the engine could open, so that the count is the engine's.
  FixtureServer server_{"127.0.0.1", 0, 80};
  ScratchDir scratch_{"p2p-host-connections-test"};
  const fs::path dir_{scratch_.path()};
};

TEST_F(P2pHostConnectionsTest, OneDownloadOpensSeveralAndEightOneAfterAnotherStayWithinTheHostsShare) {
  std::vector<std::uint32_t> handles{CreateAndStart(0)};
  int most_alone = 0;
  EXPECT_TRUE(WaitUntil([&] {
    most_alone = std::max(most_alone, OpenConnections(server_.Port()));
    return most_alone > 2;
  }));
  EXPECT_LE(most_alone, kOneDownloadConnections);
  // The others come while the first holds its connections.
  for (int i = 1; i < kDownloads; ++i) {
    handles.push_back(CreateAndStart(i));
    ASSERT_TRUE(WaitUntil([&] { return Query(handles.back()).nTotalDownload() > 0; }));
  }
  const int most = MostConnectionsUntilAllReceive(handles);
  EXPECT_LE(most, kHostConnections);
  EXPECT_GE(most, kDownloads);
  for (std::uint32_t h : handles) EXPECT_EQ(Query(h).stat(), layout::kStatDownloading);
}

TEST_F(P2pHostConnectionsTest, EightStartedAtOnceStayWithinTheHostsShare) {
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < kDownloads; ++i) handles.push_back(CreateAndStart(i));
  const int most = MostConnectionsUntilAllReceive(handles);
  EXPECT_LE(most, kHostConnections);
  EXPECT_GE(most, kDownloads);
}

}  // namespace
}  // namespace morvalin::test
