// The engine killed with SIGKILL at random moments of one download, again and again: every run after a
// kill must go on from the partial file, and the file must end byte for byte as served.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "p2p/p2p_test_support.h"
#include "tests/child_process.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kKills = 20;

// Reads the child's lines until one starts with `prefix`; false at its end or after `timeout`.
bool AwaitLine(ChildProcess& child, const std::string& prefix, milliseconds timeout = milliseconds(30000),
               std::string* rest = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto line = child.ReadLine(milliseconds(200));
    if (line && line->rfind(prefix, 0) == 0) {
      if (rest != nullptr) *rest = line->substr(prefix.size());
      return true;
    }
    if (!line && !child.Running()) return false;
  }
  return false;
}

TEST(EngineKillDrill, EveryRunAfterASigkillResumesAndTheFileEndsWhole) {
  // Big enough that twenty short runs cannot finish it: each connection gets 256 KiB/s.
  const std::string data = PatternData(12 * 1024 * 1024, 21);
  FixtureServer server;
  server.ServeData("/drill.mp3", data, 256 * 1024);
  ScratchDir scratch("drill");
  const fs::path dir_path{scratch.path()};
  const std::vector<std::string> args{server.Url("/drill.mp3"), dir_path.string(), "drill.mp3"};

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> moment_ms(50, 1200);
  int kills = 0;
  for (int run = 0; run < kKills; ++run) {
    ChildProcess child(ENGINE_DRILL_CHILD, args);
    ASSERT_TRUE(child.Running());
    ASSERT_TRUE(AwaitLine(child, "started")) << "run " << run;
    // A random moment of the download: before the first byte, in a write, between two saves ...
    const auto kill_at = std::chrono::steady_clock::now() + milliseconds(moment_ms(random));
    while (std::chrono::steady_clock::now() < kill_at && child.ReadLine(milliseconds(20))) {
    }
    if (child.Kill()) ++kills;
  }
  EXPECT_EQ(kills, kKills);
  const std::uint64_t served_while_killed = server.BodyBytesSent();

  ChildProcess last(ENGINE_DRILL_CHILD, args);
  std::string written;
  ASSERT_TRUE(AwaitLine(last, "finished ", milliseconds(120000), &written));
  EXPECT_EQ(last.Wait(milliseconds(30000)), 0);
  // Mostly "drill.mp3"; a run killed before the engine saved its first control file leaves a file the
  // engine no longer knows as its own, and the runs after it go on under the next free name.
  EXPECT_TRUE(written == "drill.mp3" || written.rfind("drill (", 0) == 0) << written;
  EXPECT_TRUE(ReadFile(dir_path / written) == data) << "the file differs from what was served";
  EXPECT_FALSE(fs::exists(dir_path / (written + ".aria2")));

  // Runs went on from what earlier runs had written: the server saw ranged requests that start past
  // zero, and it sent far less than a whole file per run.
  int resumed_requests = 0;
  for (const RecordedRequest& request : server.Requests()) {
    const std::string range = request.Header("Range");
    if (range.rfind("bytes=", 0) == 0 && std::stoull(range.substr(6)) > 0) ++resumed_requests;
  }
  EXPECT_GT(resumed_requests, 0);
  const double files_served = static_cast<double>(server.BodyBytesSent()) / static_cast<double>(data.size());
  EXPECT_LT(files_served, 2.0) << "served " << server.BodyBytesSent() << " bytes, " << served_while_killed
                               << " of them to killed runs";
  RecordProperty("files_served_x100", static_cast<int>(files_served * 100));
}

}  // namespace
}  // namespace morvalin::test
