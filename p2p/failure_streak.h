#pragma once
// Consecutive failures of one repeated step of the engine thread.
//
// The engine thread goes on whatever one of its steps throws, or the engine would stop answering; but a
// step that keeps failing must neither spin nor fail unseen. So each failure in a row makes the thread
// wait longer before the step runs again (10 ms, doubling up to 1 s), and failures go to the debug log
// (base/debug_log.h): the first few in full, then each time the count reaches a power of two, so that a
// lasting fault leaves a trace without flooding the log. The first success after several failures logs
// how many there were. Used by the engine thread only; not thread-safe.
#include <chrono>
#include <string>
#include <string_view>

namespace morvalin::p2p {

class FailureStreak {
 public:
  static constexpr std::chrono::milliseconds kFirstPause{10};
  static constexpr std::chrono::milliseconds kLongestPause{1000};
  static constexpr int kLoggedInFull = 3;

  // `step` names the step in the log ("p2p engine thread: refresh").
  explicit FailureStreak(std::string step) : step_(std::move(step)) {}

  // Inside the catch block of the step: counts the failure, logs what was caught when it is due, and
  // returns how long to wait before the step runs again.
  std::chrono::milliseconds CaughtFailure() noexcept;
  // A failure that a result reported rather than an exception, described by `what`.
  std::chrono::milliseconds Failure(std::string_view what) noexcept;
  // The step succeeded: the streak ends.
  void Success() noexcept;

  // Failures in a row so far.
  int count() const { return count_; }

  // Whether the `count`th failure in a row is written to the log.
  static bool IsLogged(int count);
  // The wait after the `count`th failure in a row.
  static std::chrono::milliseconds PauseAfter(int count);

 private:
  std::string step_;
  int count_ = 0;
};

}  // namespace morvalin::p2p
