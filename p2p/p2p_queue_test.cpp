// The real p2p.so with more tasks started than may run at once: the engine keeps the rest in its own
// queue and hands each to aria2 when a place frees, in the order the tasks were started. A queued task
// reads as downloading, a stop takes it out of the queue, a start puts it at the back, and a queued task
// that is deleted never reaches the server. Places are freed by deleting running downloads, so nothing
// here depends on how fast anything is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;
using layout::kStatDownloading;
using layout::kStatFailed;
using layout::kStatFinished;
using layout::kStatPaused;

constexpr int kPlaces = 8;  // downloads that run at once

class P2pQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(P2p().error.empty()) << P2p().error;
    ASSERT_GT(server_.Port(), 0);
  }
  void TearDown() override { P2p().UnInit(); }

  std::uint32_t CreateAndStart(const std::string& path) {
    ParamBlock block(U16(server_.Url(path)), U16(path.substr(1)), dir_.u16string());
    const std::uint32_t handle = P2p().CreateTask(block.data());
    EXPECT_EQ(P2p().StartTask(handle), 1);
    return handle;
  }
  bool Requested(const std::string& path) const {
    const std::vector<std::string> paths = server_.RequestedPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }

  // Enough threads for every connection eight downloads may hold.
  FixtureServer server_{"127.0.0.1", 0, 40};
  ScratchDir scratch_{"p2p-queue-test"};
  const fs::path dir_{scratch_.path()};
};

bool Receives(const InfoBlock& b) { return b.nTotalDownload() > 0; }
bool Finished(const InfoBlock& b) { return b.stat() == kStatFinished; }

TEST_F(P2pQueueTest, TasksBeyondTheRunningPlacesWaitTheirTurnInTheOrderTheyWereStarted) {
  // Slow enough to keep their places until they are deleted.
  const std::string slow_data = PatternData(4 * 1024 * 1024, 7);
  std::vector<std::uint32_t> running;
  for (int i = 0; i < kPlaces; ++i) {
    server_.ServeData("/slow" + std::to_string(i) + ".mp3", slow_data, 16 * 1024);
    running.push_back(CreateAndStart("/slow" + std::to_string(i) + ".mp3"));
  }
  server_.ServeData("/first.mp3", slow_data, 16 * 1024);
  const std::string quick_data = PatternData(64 * 1024, 9);
  server_.ServeData("/second.mp3", quick_data);
  server_.ServeData("/paused.mp3", quick_data);
  const std::uint32_t first = CreateAndStart("/first.mp3");
  const std::uint32_t second = CreateAndStart("/second.mp3");
  const std::uint32_t paused = CreateAndStart("/paused.mp3");
  for (std::uint32_t h : running) ASSERT_TRUE(Receives(QueryUntil(h, Receives)));

  // Waiting for a place reads as downloading, with nothing received and nothing asked of the server.
  for (std::uint32_t h : {first, second, paused}) {
    const InfoBlock info = Query(h);
    EXPECT_EQ(info.stat(), kStatDownloading);
    EXPECT_EQ(info.nTotalDownload(), 0);
    EXPECT_EQ(info.szFilename(), U16(h == first ? "first.mp3" : h == second ? "second.mp3" : "paused.mp3"));
  }
  EXPECT_EQ(P2p().StopTask(paused), 1);
  EXPECT_EQ(Query(paused).stat(), kStatPaused);

  // One place frees: the task started first takes it, the next keeps waiting.
  ASSERT_EQ(P2p().DeleteTask(running[0]), 1);
  ASSERT_TRUE(Receives(QueryUntil(first, Receives)));
  EXPECT_FALSE(Requested("/second.mp3"));
  EXPECT_EQ(Query(second).stat(), kStatDownloading);

  // Deleted while it waits: it never reaches the server and leaves no file.
  ASSERT_EQ(P2p().DeleteTask(second), 1);
  EXPECT_EQ(Query(second).stat(), kStatFailed);

  // Started again, the paused task waits at the back of the queue and runs when a place frees.
  EXPECT_EQ(P2p().StartTask(paused), 1);
  EXPECT_EQ(Query(paused).stat(), kStatDownloading);
  ASSERT_EQ(P2p().DeleteTask(running[1]), 1);
  EXPECT_EQ(QueryUntil(paused, Finished).stat(), kStatFinished);
  EXPECT_EQ(ReadFile(dir_ / "paused.mp3"), quick_data);

  EXPECT_FALSE(Requested("/second.mp3"));
  EXPECT_FALSE(fs::exists(dir_ / "second.mp3"));
  EXPECT_FALSE(fs::exists(dir_ / "second.mp3.aria2"));
  for (std::uint32_t h : running) P2p().DeleteTask(h);
  P2p().DeleteTask(first);
}

// Addresses aria2 cannot make a download of fail as soon as their task is made, started or not.
TEST_F(P2pQueueTest, AddressesThatCannotBeSplitFailAtOnceWhilePaused) {
  for (const std::string url : {"http://[::1/x.mp3", "http://127.0.0.1:99999/x.mp3", "http://:80/x.mp3",
                                "http://127.0.0.1:/x.mp3", "http://@127.0.0.1/x.mp3"}) {
    ParamBlock block(U16(url), u"x.mp3", dir_.u16string());
    const std::uint32_t handle = P2p().CreateTask(block.data());
    ASSERT_NE(handle, 0u) << url;
    const InfoBlock info = QueryUntil(handle, [](const InfoBlock& b) { return b.stat() == kStatFailed; });
    EXPECT_EQ(info.stat(), kStatFailed) << url;
    P2p().DeleteTask(handle);
  }
  EXPECT_TRUE(ListDir(dir_).empty());
}

}  // namespace
}  // namespace morvalin::test
