/*
 * Checks the environment-driven trace in each of its three states: a file destination gets three
 * lines in call order, an unset variable gives silence, and a path that cannot be opened turns
 * tracing off. Each test runs in a process of its own, because the destination is fixed by the
 * first call.
 */
#include "base/debug_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace morvalin {
namespace {

// The destination is read once per process, and every test case runs in a process of its own.
std::filesystem::path LogPath() {
  const char* tmp = std::getenv("TMPDIR");
  // The process id in the name keeps test processes that run at once from sharing one log; without
  // TMPDIR the file goes to /tmp.
  return std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
         ("morvalin_debug_log_" + std::to_string(::getpid()) + ".txt");
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DebugLog, WritesCaughtExceptionsOnlyWhenAsked) {
  const std::filesystem::path path = LogPath();
  std::filesystem::remove(path);
  // This must be set before the first DebugLogEnabled call, which reads the variable once.
  ASSERT_EQ(::setenv("MORVALIN_DEBUG_LOG", path.c_str(), 1), 0);
  ASSERT_TRUE(DebugLogEnabled());
  try {
    throw std::runtime_error("disk on fire");
  } catch (...) {
    DebugLogCurrentException("engine thread");
  }
  try {
    throw 42;
  } catch (...) {
    DebugLogCurrentException("worker");
  }
  DebugLog("poll", "plain text");
  EXPECT_EQ(ReadAll(path), "engine thread: disk on fire\nworker: unknown exception\npoll: plain text\n");
  std::filesystem::remove(path);
}

TEST(DebugLog, SilentWithoutTheVariable) {
  ASSERT_EQ(::unsetenv("MORVALIN_DEBUG_LOG"), 0);
  EXPECT_FALSE(DebugLogEnabled());
  try {
    throw std::runtime_error("nobody hears");
  } catch (...) {
    DebugLogCurrentException("anywhere");  // must neither throw nor write
  }
}

TEST(DebugLog, AnUnwritableDestinationIsGivenUp) {
  ASSERT_EQ(::setenv("MORVALIN_DEBUG_LOG", "/nonexistent-dir/for/sure/log.txt", 1), 0);
  // fopen fails on a missing directory, so the destination stays null and the next call returns
  // without writing.
  EXPECT_FALSE(DebugLogEnabled());
  DebugLog("anywhere", "dropped");
}

}  // namespace
}  // namespace morvalin
