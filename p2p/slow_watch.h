#pragma once
// Tells a download that the server has all but stopped sending: it received less than
// `bytes_per_second` on average over a whole `window` while it was running. The window starts when the
// download runs and the server has answered (a size or a byte has come), and starts again whenever
// the window's worth of bytes has arrived, so a download that keeps at or above the rate is never told.
// A server that never answers is left to the connection time-outs and their retries.
//
// Bookkeeping only; the engine thread keeps one per download and fails the download when it says so.
#include <chrono>
#include <cstdint>

namespace morvalin::p2p {

// The program's rule: less than 1 KiB/s for 60 s. The window is shorter when the environment variable
// MORVALIN_P2P_SLOW_SECONDS, read when the engine starts, names fewer whole seconds (tests shorten it
// so; any other value is ignored).
inline constexpr int kSlowWindowSeconds = 60;
inline constexpr std::int64_t kSlowBytesPerSecond = 1024;
inline constexpr const char* kSlowWindowVariable = "MORVALIN_P2P_SLOW_SECONDS";
std::chrono::seconds SlowWindow();

class SlowWatch {
 public:
  using Clock = std::chrono::steady_clock;

  SlowWatch() : SlowWatch(std::chrono::seconds(kSlowWindowSeconds), kSlowBytesPerSecond) {}
  SlowWatch(Clock::duration window, std::int64_t bytes_per_second)
      : window_(window), bytes_per_second_(bytes_per_second) {}

  // A reading of a running download: `answered` once the server gave a size or a byte, `completed` the
  // bytes it has. True when it has received too little for a whole window.
  bool TooSlow(Clock::time_point now, bool answered, std::int64_t completed);
  // The download is not running (paused, waiting, ended): the next reading starts a new window.
  void Reset() { watching_ = false; }

 private:
  Clock::duration window_;
  std::int64_t bytes_per_second_;
  bool watching_ = false;
  Clock::time_point since_{};
  std::int64_t base_ = 0;
};

}  // namespace morvalin::p2p
