// The speed limit held: the bytes p2p.so reports done, read back as the program reads them, against the
// limit over every window of 10 s (and of 60 s) from 1 s after the first bytes; and how soon a change of
// the limit shows in them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Every change of the reported byte count, with the time it was seen (seconds from the start call).
struct Sample {
  double at;
  std::int64_t bytes;
};

class Reports {
 public:
  explicit Reports(std::vector<Sample> samples) : samples_(std::move(samples)) {}

  // The count the program would have read at `t`.
  std::int64_t At(double t) const {
    auto it = std::upper_bound(samples_.begin(), samples_.end(), t,
                               [](double v, const Sample& s) { return v < s.at; });
    return it == samples_.begin() ? 0 : std::prev(it)->bytes;
  }
  double FirstBytes() const {
    for (const auto& s : samples_) {
      if (s.bytes > 0) return s.at;
    }
    return -1;
  }
  double End() const { return samples_.back().at; }
  // Bytes per second over [from, from + length].
  double Rate(double from, double length) const {
    return static_cast<double>(At(from + length) - At(from)) / length;
  }

 private:
  std::vector<Sample> samples_;
};

struct Spread {
  double lowest = 1e30, highest = 0;
  double lowest_at = 0, highest_at = 0;  // where those windows start
  int windows = 0;
};

// The rate over every window of `length` s that starts between `from` and `to` - `length`, in steps of
// 10 ms, against `limit`.
Spread Windows(const Reports& reports, double from, double to, double length, double limit) {
  Spread spread;
  for (double start = from; start + length <= to + 1e-9; start += 0.01) {
    const double ratio = reports.Rate(start, length) / limit;
    if (ratio < spread.lowest) {
      spread.lowest = ratio;
      spread.lowest_at = start;
    }
    if (ratio > spread.highest) {
      spread.highest = ratio;
      spread.highest_at = start;
    }
    ++spread.windows;
  }
  return spread;
}

bool Within(const Spread& s, double tolerance) {
  return s.windows > 0 && s.lowest >= 1 - tolerance && s.highest <= 1 + tolerance;
}

// A scratch directory holding a file for the downloads, and nginx serving it.
struct LimitSetup {
  ScratchDir scratch{"p2p-bench"};
  fs::path www, out;
  std::unique_ptr<NginxServer> server;

  bool Make(std::size_t megabytes) {
    if (scratch.path().empty()) return false;
    www = fs::path(scratch.path()) / "www";
    out = fs::path(scratch.path()) / "out";
    fs::create_directories(www);
    fs::create_directories(out);
    if (!WriteGeneratedFile(www / "limited.bin", megabytes)) return false;
    server = std::make_unique<NginxServer>(www.string(), scratch.File("nginx"));
    if (!server->ok()) std::fprintf(stderr, "%s\n", server->error().c_str());
    return server->ok();
  }
};

// Runs one download while `until` (given the seconds since the first bytes, or a negative number before
// them) holds, calling `at` with the same figure after every query; returns the reports seen.
template <typename Until, typename At>
Reports Download(LimitSetup& setup, const std::string& name, Until until, At at, std::int32_t* last_stat) {
  ParamBlock block(U16(setup.server->Url("/limited.bin")), U16(name), setup.out.u16string());
  const std::uint32_t handle = P2p().CreateTask(block.data());
  const auto start = Clock::now();
  P2p().StartTask(handle);
  std::vector<Sample> samples{{0, 0}};
  double first = -1;
  for (;;) {
    const double now = Seconds(Clock::now() - start);
    const InfoBlock info = Query(handle);
    *last_stat = info.stat();
    if (info.nTotalDownload() != samples.back().bytes) samples.push_back({now, info.nTotalDownload()});
    if (first < 0 && info.nTotalDownload() > 0) first = now;
    const double since_first = first < 0 ? -1 : now - first;
    if (!until(since_first) || now > 600) break;
    at(since_first);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  P2p().DeleteTask(handle);
  return Reports(std::move(samples));
}

}  // namespace

int Limit(const int* rates, std::size_t count, int seconds) {
  LimitSetup setup;
  const int fastest = *std::max_element(rates, rates + count);
  // Enough that every download is still running when its measurement ends.
  if (!setup.Make(static_cast<std::size_t>(fastest) * static_cast<std::size_t>(seconds + 10) / 1024 + 1))
    return 1;
  bool ran = true;
  for (std::size_t i = 0; i < count; ++i) {
    const int rate = rates[i];
    const double limit = rate * 1024.0;
    P2p().SetSpeedLimit(rate);
    std::int32_t stat = 0;
    const Reports reports = Download(
        setup, "limited-" + std::to_string(rate) + ".bin", [&](double t) { return t < 1.0 + seconds + 0.2; },
        [](double) {}, &stat);
    const double from = reports.FirstBytes() + 1.0;
    const double to = from + seconds;
    const Spread ten = Windows(reports, from, to, 10, limit);
    const bool met = stat == layout::kStatDownloading && Within(ten, 0.03);
    std::printf(
        "limit %4d KB/s: first bytes after %.2f s; every 10 s window from 1 s after them (%d): "
        "reported/limit %.3f to %.3f; over all %d s %.3f (goal within 0.97 to 1.03) %s\n",
        rate, reports.FirstBytes(), ten.windows, ten.lowest, ten.highest, seconds,
        reports.Rate(from, seconds) / limit, met ? "met" : "NOT MET");
    if (std::getenv("P2P_BENCH_VERBOSE")) {
      // The reported rate second by second around the two extreme windows' ends.
      for (double edge : {ten.lowest_at, ten.lowest_at + 10, ten.highest_at, ten.highest_at + 10}) {
        std::printf("  around %.2f s:", edge);
        for (double t = edge - 1; t < edge + 1; t += 0.25)
          std::printf(" %.2f", reports.Rate(t, 0.25) / limit);
        std::printf("\n");
      }
    }
    if (seconds >= 60) {
      const Spread sixty = Windows(reports, from, to, 60, limit);
      std::printf(
          "limit %4d KB/s: every 60 s window (%d): reported/limit %.3f to %.3f (goal within 0.97 to 1.03) "
          "%s\n",
          rate, sixty.windows, sixty.lowest, sixty.highest, Within(sixty, 0.03) ? "met" : "NOT MET");
    }
    ran = ran && stat == layout::kStatDownloading;
  }
  P2p().UnInit();
  return ran ? 0 : 1;
}

int LimitChange() {
  // Each limit runs this long; the change is made in the middle of a running download.
  constexpr double kPhase = 12;
  const int phases[] = {1024, 200, 1024};
  LimitSetup setup;
  if (!setup.Make(static_cast<std::size_t>(kPhase * 3 * 1024 / 1024 + 8))) return 1;
  P2p().SetSpeedLimit(phases[0]);
  int phase = 0;
  std::vector<double> changes;  // seconds since the first bytes
  std::int32_t stat = 0;
  const Reports reports = Download(
      setup, "changed.bin", [&](double t) { return t < kPhase * 3; },
      [&](double t) {
        if (t >= kPhase * (phase + 1) && phase + 1 < 3) {
          ++phase;
          P2p().SetSpeedLimit(phases[phase]);
          changes.push_back(t);
        }
      },
      &stat);
  const double first = reports.FirstBytes();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const double at = first + changes[i];
    const double limit = phases[i + 1] * 1024.0;
    std::printf(
        "limit %d -> %d KB/s while downloading: reported/new limit over the second before %.3f, "
        "the first second after %.3f, the next second %.3f, the 10 s from 1 s after %.3f "
        "(goal: within 0.97 to 1.03 from 1 s after) %s\n",
        phases[i], phases[i + 1], reports.Rate(at - 1, 1) / limit, reports.Rate(at, 1) / limit,
        reports.Rate(at + 1, 1) / limit, reports.Rate(at + 1, 10) / limit,
        std::abs(reports.Rate(at + 1, 10) / limit - 1) <= 0.03 ? "met" : "NOT MET");
  }
  P2p().UnInit();
  return stat == layout::kStatDownloading ? 0 : 1;
}

}  // namespace morvalin::test
