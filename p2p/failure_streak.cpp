#include "p2p/failure_streak.h"

#include <climits>
#include <string>

#include "base/debug_log.h"

namespace morvalin::p2p {

bool FailureStreak::IsLogged(int count) {
  return count >= 1 && (count <= kLoggedInFull || (count & (count - 1)) == 0);
}

std::chrono::milliseconds FailureStreak::PauseAfter(int count) {
  std::chrono::milliseconds pause = kFirstPause;
  for (int i = 1; i < count && pause < kLongestPause; ++i) pause *= 2;
  return pause < kLongestPause ? pause : kLongestPause;
}

// Formatting may run out of memory; the trace is then dropped, and the count still goes on.
std::chrono::milliseconds FailureStreak::CaughtFailure() noexcept {
  if (count_ < INT_MAX) ++count_;
  if (IsLogged(count_)) {
    try {
      // Still inside the caller's catch block, so this logs the exception the step threw.
      DebugLogCurrentException(step_ + " (failure " + std::to_string(count_) + " in a row)");
    } catch (...) {
    }
  }
  return PauseAfter(count_);
}

std::chrono::milliseconds FailureStreak::Failure(std::string_view what) noexcept {
  if (count_ < INT_MAX) ++count_;
  if (IsLogged(count_)) {
    try {
      DebugLog(step_ + " (failure " + std::to_string(count_) + " in a row)", what);
    } catch (...) {
    }
  }
  return PauseAfter(count_);
}

void FailureStreak::Success() noexcept {
  if (count_ > 1) {
    try {
      DebugLog(step_, "recovered after " + std::to_string(count_) + " failures in a row");
    } catch (...) {
    }
  }
  count_ = 0;
}

}  // namespace morvalin::p2p
