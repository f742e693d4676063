/*
 * Reads the slow-download window from the environment and runs the per-download check: TooSlow
 * restarts its window at each new baseline and reports true once a whole window passes without
 * one.
 */
#include "p2p/slow_watch.h"

#include <cstdlib>

namespace morvalin::p2p {

std::chrono::seconds SlowWindow() {
  const char* text = std::getenv(kSlowWindowVariable);
  if (text == nullptr) return std::chrono::seconds(kSlowWindowSeconds);
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  // Only a whole number from 1 to 60 with nothing after it counts: "30s", "0" and "120" all give
  // 60.
  if (end == text || *end != '\0' || seconds < 1 || seconds > kSlowWindowSeconds) {
    return std::chrono::seconds(kSlowWindowSeconds);
  }
  return std::chrono::seconds(seconds);
}

bool SlowWatch::TooSlow(Clock::time_point now, bool answered, std::int64_t completed) {
  if (!answered) {
    watching_ = false;
    return false;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(window_).count();
  const auto enough = static_cast<std::int64_t>(seconds * static_cast<double>(bytes_per_second_));
  if (!watching_ || completed < base_ || completed - base_ >= enough) {
    watching_ = true;
    since_ = now;
    base_ = completed;
    return false;
  }
  return now - since_ >= window_;
}

}  // namespace morvalin::p2p
