/*
 * Drives SlowWatch with scripted readings on a fixed clock origin, checking each reading's answer
 * in a table of cases, and then checks that Reset restarts the window.
 */
#include "p2p/slow_watch.h"

#include <gtest/gtest.h>

namespace morvalin::p2p {
namespace {

using std::chrono::seconds;

TEST(SlowWatchTest, TellsOnlyAfterAWholeWindowBelowTheRate) {
  // A default time point serves as zero; the watch uses only differences between readings.
  const SlowWatch::Clock::time_point t0{};
  struct Step {
    int at_second;
    bool answered;
    std::int64_t completed;
    bool too_slow;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // Window 60 s at 1024 B/s: 61440 bytes per window.
  const std::vector<Case> cases = {
      {"a trickle fails once the window is over",
       {{0, true, 0, false}, {30, true, 500, false}, {59, true, 900, false}, {60, true, 1000, true}}},
      {"a window's worth of bytes starts a new window",
       {{0, true, 0, false}, {50, true, 61440, false}, {100, true, 70000, false}, {110, true, 70000, true}}},
      {"a server that has not answered is left to the time-outs",
       {{0, false, 0, false},
        {100, false, 0, false},
        {101, true, 10, false},
        {160, true, 20, false},
        {161, true, 20, true}}},
      {"a steady rate at the limit never fails",
       {{0, true, 0, false},
        {60, true, 61440, false},
        {120, true, 122880, false},
        {180, true, 184320, false}}},
      {"a restart from fewer bytes starts a new window",
       {{0, true, 5000, false}, {59, true, 5001, false}, {60, true, 100, false}, {119, true, 200, false}}},
  };
  for (const Case& c : cases) {
    // A fresh watch per case, so no window or baseline carries over from the case before.
    SlowWatch watch(seconds(60), 1024);
    for (const Step& step : c.steps) {
      // The message names the case and the second, since one loop runs every step.
      EXPECT_EQ(watch.TooSlow(t0 + seconds(step.at_second), step.answered, step.completed), step.too_slow)
          << c.what << " at " << step.at_second << " s";
    }
  }
}

TEST(SlowWatchTest, AResetStartsTheWindowAgain) {
  const SlowWatch::Clock::time_point t0{};
  SlowWatch watch(seconds(60), 1024);
  EXPECT_FALSE(watch.TooSlow(t0, true, 0));
  EXPECT_FALSE(watch.TooSlow(t0 + seconds(50), true, 10));
  watch.Reset();  // paused for a while
  // The reading at 500 s opens a new window with base 10; by 559 s only 10 more bytes have come,
  // below 61440, so 560 s, a full 60 s on, reports.
  EXPECT_FALSE(watch.TooSlow(t0 + seconds(500), true, 10));
  EXPECT_FALSE(watch.TooSlow(t0 + seconds(559), true, 20));
  EXPECT_TRUE(watch.TooSlow(t0 + seconds(560), true, 20));
}

}  // namespace
}  // namespace morvalin::p2p
