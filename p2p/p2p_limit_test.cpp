// The real p2p.so under a speed limit: downloads paced by the engine arrive whole, and a limit lifted
// while a download runs lets it go at once. (How closely the limit is held is measured in bench/p2p.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;
using layout::kStatDownloading;
using layout::kStatFinished;

class P2pLimitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(P2p().error.empty()) << P2p().error; }
  void TearDown() override {
    P2p().SetSpeedLimit(0);
    P2p().UnInit();
  }

  std::uint32_t CreateAndStart(const std::string& path, const std::string& name) {
    ParamBlock block(U16(server_.Url(path)), U16(name), dir_.u16string());
    const std::uint32_t handle = P2p().CreateTask(block.data());
    EXPECT_EQ(P2p().StartTask(handle), 1);
    return handle;
  }
  static InfoBlock UntilSettled(std::uint32_t handle) {
    return QueryUntil(handle, [](const InfoBlock& b) { return b.stat() != kStatDownloading; });
  }

  FixtureServer server_;
  ScratchDir scratch_{"p2p-limit-test"};
  const fs::path dir_{scratch_.path()};
};

TEST_F(P2pLimitTest, DownloadsPacedTogetherArriveWhole) {
  // Files of several pieces on several connections, paused and resumed on the way, so that reads of
  // many connections are charged and paid back in turn.
  const std::string first = PatternData(3 * 1024 * 1024 + 17, 21);
  const std::string second = PatternData(700 * 1024, 22);
  server_.ServeData("/first.mp3", first);
  server_.ServeData("/second.mp3", second);
  ASSERT_EQ(P2p().SetSpeedLimit(4096), 1);
  const std::uint32_t a = CreateAndStart("/first.mp3", "first.mp3");
  const std::uint32_t b = CreateAndStart("/second.mp3", "second.mp3");
  ASSERT_EQ(QueryUntil(a, [](const InfoBlock& i) { return i.nTotalDownload() > 0; }).stat(),
            kStatDownloading);
  ASSERT_EQ(P2p().StopTask(a), 1);
  ASSERT_EQ(P2p().StartTask(a), 1);

  EXPECT_EQ(UntilSettled(a).stat(), kStatFinished);
  EXPECT_EQ(UntilSettled(b).stat(), kStatFinished);
  EXPECT_TRUE(ReadFile(dir_ / "first.mp3") == first);
  EXPECT_TRUE(ReadFile(dir_ / "second.mp3") == second);
  EXPECT_EQ(ListDir(dir_), (std::vector<fs::path>{"first.mp3", "second.mp3"}));
}

TEST_F(P2pLimitTest, LiftingTheLimitLetsARunningDownloadFinish) {
  // At 16 KB/s this file would take minutes; lifted, it takes moments.
  const std::string data = PatternData(4 * 1024 * 1024, 23);
  server_.ServeData("/slow.mp3", data);
  ASSERT_EQ(P2p().SetSpeedLimit(16), 1);
  const std::uint32_t handle = CreateAndStart("/slow.mp3", "slow.mp3");
  ASSERT_EQ(QueryUntil(handle, [](const InfoBlock& i) { return i.nTotalDownload() > 0; }).stat(),
            kStatDownloading);
  EXPECT_LT(Query(handle).nTotalDownload(), static_cast<std::int64_t>(data.size()));

  ASSERT_EQ(P2p().SetSpeedLimit(0), 1);
  EXPECT_EQ(UntilSettled(handle).stat(), kStatFinished);
  EXPECT_TRUE(ReadFile(dir_ / "slow.mp3") == data);
}

}  // namespace
}  // namespace morvalin::test
