/*
 * Tests FailureStreak's pause schedule, which failures reach the debug log, and the exact lines
 * written there. The debug log is pointed at a scratch file before any test runs. FailWith throws
 * and catches a real exception, so that CaughtFailure runs inside a catch block as it does in the
 * engine thread.
 */
#include "p2p/failure_streak.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/scratch_dir.h"

namespace morvalin::p2p {
namespace {

using std::chrono::milliseconds;

// This program's debug log goes to a file of its own, asked for before anything can read the setting.
const test::ScratchDir log_dir("p2p-core-test");
// Set during static initialization, before any test or log call reads the variable.
const std::string log_path = [] {
  const std::string path = log_dir.File("debug.log");
  ::setenv("MORVALIN_DEBUG_LOG", path.c_str(), 1);
  return path;
}();

// The lines of the log that name `step`.
std::vector<std::string> LogLinesOf(const std::string& step) {
  std::ifstream in(log_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // rfind at position 0 is a prefix test, so lines that other tests write to the same log are
    // left out.
    if (line.rfind(step, 0) == 0) lines.push_back(line);
  }
  return lines;
}

milliseconds FailWith(FailureStreak& streak, const std::string& what) {
  try {
    throw std::runtime_error(what);
  } catch (...) {
    return streak.CaughtFailure();
  }
}

TEST(FailureStreakTest, PausesGrowWithTheCountUpToALimit) {
  const std::vector<std::pair<int, milliseconds>> cases = {
      {1, milliseconds(10)},  {2, milliseconds(20)},   {3, milliseconds(40)},
      {7, milliseconds(640)}, {8, milliseconds(1000)}, {1000000, milliseconds(1000)},
  };
  // Doubling from 10 ms, 7 failures give 10 × 2^6 = 640 ms. The 8th would give 1280 ms and is held
  // at 1000 ms. A huge count stops doubling once the limit is reached.
  for (const auto& [count, pause] : cases) EXPECT_EQ(FailureStreak::PauseAfter(count), pause) << count;
}

TEST(FailureStreakTest, LogsTheFirstFailuresThenAtPowersOfTwo) {
  std::vector<int> logged;
  for (int count = 1; count <= 70; ++count) {
    if (FailureStreak::IsLogged(count)) logged.push_back(count);
  }
  // Counts 1 to 3 are logged in full, then only powers of two: 4, 8, 16, 32 and 64.
  EXPECT_EQ(logged, (std::vector<int>{1, 2, 3, 4, 8, 16, 32, 64}));
  EXPECT_FALSE(FailureStreak::IsLogged(0));
}

TEST(FailureStreakTest, CountsFailuresInARowAndASuccessEndsThem) {
  FailureStreak streak("count test");
  EXPECT_EQ(FailWith(streak, "one"), milliseconds(10));
  EXPECT_EQ(FailWith(streak, "two"), milliseconds(20));
  EXPECT_EQ(streak.Failure("three"), milliseconds(40));
  EXPECT_EQ(streak.count(), 3);
  streak.Success();
  EXPECT_EQ(streak.count(), 0);
  EXPECT_EQ(FailWith(streak, "again"), milliseconds(10)) << "a new streak starts with the short pause";
}

TEST(FailureStreakTest, WritesWhatWasCaughtAndTheRecoveryToTheDebugLog) {
  FailureStreak streak("p2p engine thread: log test");
  // Nine thrown failures log counts 1 to 4 and 8. The tenth, reported through Failure, is not
  // logged since 10 is no power of two, but it still counts toward the recovery line.
  for (int i = 1; i <= 9; ++i) FailWith(streak, "boom " + std::to_string(i));
  streak.Failure("run gave -1");
  streak.Success();
  streak.Success();  // a success without failures before it says nothing
  const std::string step = "p2p engine thread: log test";
  EXPECT_EQ(LogLinesOf(step), (std::vector<std::string>{
                                  step + " (failure 1 in a row): boom 1",
                                  step + " (failure 2 in a row): boom 2",
                                  step + " (failure 3 in a row): boom 3",
                                  step + " (failure 4 in a row): boom 4",
                                  step + " (failure 8 in a row): boom 8",
                                  step + ": recovered after 10 failures in a row",
                              }));
}

}  // namespace
}  // namespace morvalin::p2p
