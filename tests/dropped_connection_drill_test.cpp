// A server that drops the connection in the middle of a reply body, several times over: the engine asks
// again from where each cut left the file, and the file ends byte for byte as served.
#include <gtest/gtest.h>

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

TEST(DroppedConnectionDrill, EachCutIsResumedWithARangeAndTheFileEndsWhole) {
  ASSERT_TRUE(P2p().error.empty()) << P2p().error;
  // Small enough for one connection, so that each reply goes on where the last one was cut.
  constexpr std::size_t kSize = 900 * 1024;
  constexpr std::size_t kCut = 256 * 1024;
  constexpr int kDrops = 3;
  const std::string data = PatternData(kSize, 31);
  FixtureServer server;
  server.ServeDataDropping("/cut.mp3", data, kCut, kDrops);
  ScratchDir scratch("drill");
  const fs::path dir_path{scratch.path()};

  const ParamBlock block(U16(server.Url("/cut.mp3")), u"cut.mp3", dir_path.u16string());
  const std::uint32_t handle = P2p().CreateTask(block.data());
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(P2p().StartTask(handle), 1);
  const InfoBlock done = QueryUntil(
      handle,
      [](const InfoBlock& b) { return b.stat() == layout::kStatFinished || b.stat() == layout::kStatFailed; },
      std::chrono::seconds(60));
  P2p().UnInit();
  ASSERT_EQ(done.stat(), layout::kStatFinished) << "fail_code " << done.fail_code();
  EXPECT_TRUE(ReadFile(dir_path / "cut.mp3") == data) << "the file differs from what was served";

  // Every ranged request starts where the reply before it was cut: no byte is asked for twice.
  std::vector<std::uint64_t> starts;
  for (const RecordedRequest& request : server.Requests()) {
    const std::string range = request.Header("Range");
    if (range.rfind("bytes=", 0) == 0) starts.push_back(std::stoull(range.substr(6)));
  }
  std::vector<std::uint64_t> expected;
  for (int cut = 1; cut <= kDrops; ++cut) expected.push_back(cut * kCut);
  std::erase(starts, 0);  // a request for the whole file, as a first request may be
  EXPECT_EQ(starts, expected);
  EXPECT_EQ(server.BodyBytesSent(), kSize);
}

}  // namespace
}  // namespace morvalin::test
