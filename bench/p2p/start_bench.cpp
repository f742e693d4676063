// How soon a started task's first request reaches the server, and what the engine thread costs while
// it waits.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/nginx_server.h"
#include "bench/p2p/bench_modes.h"
#include "bench/p2p/bench_support.h"
#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;

struct StartSetup {
  ScratchDir scratch{"p2p-bench"};
  fs::path www, out;
  std::unique_ptr<NginxServer> server;

  bool Make() {
    if (scratch.path().empty()) return false;
    www = fs::path(scratch.path()) / "www";
    out = fs::path(scratch.path()) / "out";
    fs::create_directories(www);
    fs::create_directories(out);
    // The small file fits in the socket buffers, so nginx answers (and logs) it at once also while the
    // engine reads slowly under a limit.
    std::ofstream(www / "small.bin", std::ios::binary) << PatternData(64 * 1024, 3);
    if (!WriteGeneratedFile(www / "big.bin", 256)) return false;
    server = std::make_unique<NginxServer>(www.string(), scratch.File("nginx"));
    if (!server->ok()) std::fprintf(stderr, "%s\n", server->error().c_str());
    return server->ok();
  }

  std::uint32_t Create(const std::string& path, const std::string& name) {
    ParamBlock block(U16(server->Url(path)), U16(name), out.u16string());
    return P2p().CreateTask(block.data());
  }
};

// Seconds from the start call to the arrival of the request for `uri` at nginx, or nothing when it did
// not arrive within 10 s. nginx logs a request once it is answered, with a time in whole milliseconds
// (cut, not rounded), so a request that followed the call at once may show up to a millisecond before it.
std::optional<double> StartToRequest(StartSetup& setup, std::uint32_t handle, const std::string& uri) {
  const double started = WallSeconds();
  P2p().StartTask(handle);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    for (const LoggedRequest& r : setup.server->Requests()) {
      if (r.uri == uri) return std::max(r.started - started, 0.0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

void PrintDelays(const char* what, std::vector<double> delays) {
  std::sort(delays.begin(), delays.end());
  std::printf(
      "start to first request, %s: median %.3f s, highest %.3f s over %zu starts (goal: within 0.2 s) %s\n",
      what, Median(delays), delays.back(), delays.size(), delays.back() <= 0.2 ? "met" : "NOT MET");
}

// Engine-thread CPU over `seconds`, as a share of one core.
double EngineCpuShare(int seconds) {
  const double before = EngineThreadCpuSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return (EngineThreadCpuSeconds() - before) / Seconds(Clock::now() - start);
}

}  // namespace

int FirstRequest(int rounds) {
  StartSetup setup;
  if (!setup.Make()) return 1;
  P2p().Init();
  int round = 0;
  // Starts of small downloads. `before` runs between the task's creation and its start; the pauses
  // differ from round to round so that the starts fall at different points of any cycle the engine has.
  auto measure = [&](const char* what, const std::function<void(int)>& before) {
    std::vector<double> delays;
    for (int i = 0; i < rounds; ++i) {
      const std::string uri = "/small.bin?start=" + std::to_string(++round);
      const std::uint32_t handle = setup.Create(uri, "small-" + std::to_string(round) + ".bin");
      before(i);
      const std::optional<double> delay = StartToRequest(setup, handle, uri);
      if (!delay) {
        const InfoBlock info = Query(handle);
        std::fprintf(stderr, "no request for %s within 10 s (task status %d, %lld bytes)\n", uri.c_str(),
                     info.stat(), static_cast<long long>(info.nTotalDownload()));
        return false;
      }
      delays.push_back(*delay);
      if (std::getenv("P2P_BENCH_VERBOSE")) std::printf("  %s: %.3f s\n", uri.c_str(), *delay);
      QueryUntil(
          handle, [](const InfoBlock& b) { return b.stat() != layout::kStatDownloading; },
          std::chrono::seconds(30));
      P2p().DeleteTask(handle);
    }
    PrintDelays(what, delays);
    return true;
  };
  auto pause = [](int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
  // Nothing to do for a second or two: the engine waits for a command.
  if (!measure("engine idle", [&](int i) { pause(1000 + i * 137 % 1000); })) return 1;
  // Another small download has just been reported finished.
  const bool after_other = measure("just after another download finished", [&](int i) {
    const std::uint32_t other = setup.Create("/small.bin", "other-" + std::to_string(i) + ".bin");
    P2p().StartTask(other);
    QueryUntil(other, [](const InfoBlock& b) { return b.stat() != layout::kStatDownloading; });
    P2p().DeleteTask(other);
  });
  if (!after_other) return 1;
  // Another download runs under a limit.
  P2p().SetSpeedLimit(200);
  const std::uint32_t background = setup.Create("/big.bin", "big.bin");
  P2p().StartTask(background);
  QueryUntil(background, [](const InfoBlock& b) { return b.nTotalDownload() > 0; });
  const bool ok =
      measure("another download running at 200 KB/s", [&](int i) { pause(300 + i * 137 % 1000); });
  P2p().DeleteTask(background);
  P2p().UnInit();
  return ok ? 0 : 1;
}

int IdleCpu(int seconds) {
  StartSetup setup;
  if (!setup.Make()) return 1;
  P2p().Init();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::printf("engine thread CPU over %d s, nothing to do: %.2f%% of a core (goal: near 0)\n", seconds,
              100 * EngineCpuShare(seconds));
  std::vector<std::uint32_t> paused;
  for (int i = 0; i < 1000; ++i)
    paused.push_back(setup.Create("/small.bin", "paused-" + std::to_string(i) + ".bin"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::printf("engine thread CPU over %d s, 1000 paused tasks: %.2f%% of a core (goal: near 0)\n", seconds,
              100 * EngineCpuShare(seconds));
  P2p().SetSpeedLimit(200);
  const std::uint32_t limited = setup.Create("/big.bin", "big.bin");
  P2p().StartTask(limited);
  QueryUntil(limited, [](const InfoBlock& b) { return b.nTotalDownload() > 0; });
  std::printf(
      "engine thread CPU over %d s, 1000 paused tasks and one download at 200 KB/s: %.2f%% of a core\n",
      seconds, 100 * EngineCpuShare(seconds));
  P2p().UnInit();
  return 0;
}

}  // namespace morvalin::test
