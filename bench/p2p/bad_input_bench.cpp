// p2p.so under bad input, against nginx on 127.0.0.1: many queued tasks, a server that sends a byte a
// second on every connection, and many tasks that fail at once. While each runs, another thread queries
// one task every millisecond, as the program's poll would, and keeps how long each query took (goal:
// every query within 10 ms). The memory the queued tasks take is read from the process (goal: at most
// 2 KB a queued task).
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/nginx_server.h"
#include "bench/p2p/bench_modes.h"
#include "bench/p2p/bench_support.h"
#include "bench/process_stats.h"
#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;

// The context switches of the calling thread so far: waits it went into itself (for a lock), and
// times the system took its core away while it could run.
struct Switches {
  long waited = 0;
  long preempted = 0;
};
Switches ThreadSwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// Queries `handle` every millisecond on a thread of its own until stopped; keeps each query's time.
class QueryWatch {
 public:
  explicit QueryWatch(std::uint32_t handle)
      : thread_([this, handle] {
          while (!stop_) {
            const Switches before = ThreadSwitches();
            const auto start = Clock::now();
            Query(handle);
            const double ms = Seconds(Clock::now() - start) * 1000;
            const Switches after = ThreadSwitches();
            times_.push_back(ms);
            // A query that lost its core to another program's thread (or another thread of this
            // one) measures the machine; one that waited measures the engine.
            if (after.preempted == before.preempted) own_times_.push_back(ms);
            if (after.waited != before.waited) ++waited_;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  // Stops the thread and prints the median and the longest query against the goal.
  void Report(const char* what) {
    stop_ = true;
    thread_.join();
    std::vector<double> times = times_;
    std::sort(times.begin(), times.end());
    const double longest = times.empty() ? 0 : times.back();
    // On a machine shared with other work a thread may also wait for a core in the middle of a query:
    // the 99.9th percentile shows whether the longest is one such wait or the engine's.
    const double p999 = times.empty() ? 0 : times[times.size() * 999 / 1000];
    const double own_longest =
        own_times_.empty() ? 0 : *std::max_element(own_times_.begin(), own_times_.end());
    std::printf(
        "  %s: %zu queries, median %.3f ms, 99.9th percentile %.3f ms, longest %.3f ms (goal <= 10 ms) %s\n"
        "    longest of the %zu that kept their core: %.3f ms; %d waited for a lock\n",
        what, times.size(), Median(times), p999, longest, longest <= 10 ? "met" : "NOT MET",
        own_times_.size(), own_longest, waited_);
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<double> times_;
  std::vector<double> own_times_;
  int waited_ = 0;
  std::thread thread_;
};

std::uint32_t CreateAndStart(const std::string& url, const std::u16string& name, const fs::path& dir) {
  ParamBlock block(U16(url), name, dir.u16string());
  const std::uint32_t handle = P2p().CreateTask(block.data());
  P2p().StartTask(handle);
  return handle;
}

std::uint32_t CreateAndStart(const std::string& url, const std::string& ascii_name, const fs::path& dir) {
  return CreateAndStart(url, U16(ascii_name), dir);
}

// A queued task as the program makes them: an address of its own, as long as a real site's, and a title
// of Chinese and Latin text, about 80 bytes in UTF-8. The memory a task takes grows with these texts.
std::uint32_t CreateQueued(const std::string& url, int i, const fs::path& dir) {
  const std::string n = std::to_string(i);
  return CreateAndStart(url + "?track=5d0099c7e1b2f" + n + "&from=play",
                        u"DJ小可 - 2019全中文国粤语慢摇串烧 超好听的车载音乐 " + U16(n) + u".mp3", dir);
}

// Waits until `done` holds for every handle (at most `seconds`); returns how many it held for.
int WaitAll(const std::vector<std::uint32_t>& handles, bool (*done)(const InfoBlock&), int seconds) {
  int count = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  do {
    count = 0;
    for (std::uint32_t h : handles) count += done(Query(h)) ? 1 : 0;
    if (count == static_cast<int>(handles.size())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);
  return count;
}

}  // namespace

int BadInput(int queued) {
  ScratchDir scratch("p2p-bad-input-bench");
  const fs::path dir = scratch.path();
  const fs::path www = dir / "www";
  const fs::path out = dir / "out";
  fs::create_directories(www / "slow");
  fs::create_directories(www / "dribble");
  fs::create_directories(out);
  { std::ofstream big(www / "slow" / "big.mp3", std::ios::binary); }
  fs::resize_file(www / "slow" / "big.mp3", std::uintmax_t{1} << 30);
  fs::create_hard_link(www / "slow" / "big.mp3", www / "dribble" / "big.mp3");
  NginxServer server(www.string(), (dir / "nginx").string());
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  P2p().Init();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Queued tasks: eight run (slowly), the rest wait their turn.
  std::printf(
      "%d tasks started at once from one slow server (8 run, the rest queued), with addresses and "
      "titles as long as real ones\n",
      queued);
  const double before = bench::ResidentMebibytes();
  std::vector<std::uint32_t> tasks;
  {
    QueryWatch watch(CreateAndStart(server.Url("/slow/big.mp3"), "watched.mp3", out));
    for (int i = 0; i < queued; ++i) {
      tasks.push_back(CreateQueued(server.Url("/slow/big.mp3"), i, out));
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    watch.Report("queries while they were added and ran");
  }
  const double grown_kib = (bench::ResidentMebibytes() - before) * 1024;
  const double per_task = grown_kib * 1024 / queued;
  std::printf("  memory: %.0f KiB more, %.0f bytes a queued task (goal <= 2048) %s\n", grown_kib, per_task,
              per_task <= 2048 ? "met" : "NOT MET");
  for (std::uint32_t h : tasks) P2p().DeleteTask(h);
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // A server that sends one byte a second on each connection.
  std::printf("8 downloads from a server that sends a byte a second on each connection\n");
  {
    std::vector<std::uint32_t> dribbling;
    QueryWatch watch(CreateAndStart(server.Url("/dribble/big.mp3"), "dribble watched.mp3", out));
    for (int i = 0; i < 8; ++i) {
      dribbling.push_back(
          CreateAndStart(server.Url("/dribble/big.mp3"), "dribble " + std::to_string(i) + ".mp3", out));
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::printf("  connections open to the server: %d (goal <= 16)\n", server.OpenConnections());
    watch.Report("queries meanwhile");
    for (std::uint32_t h : dribbling) P2p().DeleteTask(h);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // Tasks that all fail at once.
  constexpr int kFailing = 1000;
  std::printf("%d tasks that fail at once (404)\n", kFailing);
  {
    std::vector<std::uint32_t> failing;
    QueryWatch watch(CreateAndStart(server.Url("/slow/big.mp3"), "watched while failing.mp3", out));
    for (int i = 0; i < kFailing; ++i) {
      failing.push_back(CreateAndStart(server.Url("/missing/" + std::to_string(i) + ".mp3"),
                                       "missing " + std::to_string(i) + ".mp3", out));
    }
    const auto start = Clock::now();
    const int failed = WaitAll(
        failing, [](const InfoBlock& b) { return b.stat() == layout::kStatFailed; }, 120);
    std::printf("  %d of %d reported failed after %.1f s\n", failed, kFailing, Seconds(Clock::now() - start));
    watch.Report("queries meanwhile");
  }
  P2p().UnInit();
  return 0;
}

}  // namespace morvalin::test
