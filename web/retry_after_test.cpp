/*
 * Checks RetryAfterSeconds against a table of raw header blocks, all read at the fixed time kNow.
 * The cases cover letter case, padding, overflow, dates ahead and past, a repeated header, and
 * values that must give nothing.
 */
#include "web/retry_after.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace morvalin {
namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::time_t kNow = 784111777;

TEST(RetryAfterTest, ReadsSecondsOrAnHttpDateAndIgnoresTheRest) {
  const struct {
    std::string headers;
    std::optional<long> seconds;
  } cases[] = {
      {"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 7\r\n\r\n", 7},
      {"HTTP/1.1 429 Too Many Requests\r\nretry-after:   0  \r\n\r\n", 0},
      {"HTTP/1.1 503 x\r\nRETRY-AFTER: 99999\r\n\r\n", 99999},
      {"HTTP/1.1 503 x\r\nRetry-After: 99999999999999999999999\r\n\r\n", std::numeric_limits<long>::max()},
      {"HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 08:49:49 GMT\r\n\r\n", 12},
      {"HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 08:00:00 GMT\r\n\r\n", 0},  // already past
      {"HTTP/1.1 503 x\r\nRetry-After: 5\r\nRetry-After: 9\r\n\r\n", 5},            // the first counts
      {"HTTP/1.1 503 x\r\nRetry-After: -3\r\n\r\n", std::nullopt},
      {"HTTP/1.1 503 x\r\nRetry-After: 3s\r\n\r\n", std::nullopt},
      {"HTTP/1.1 503 x\r\nRetry-After: soon\r\n\r\n", std::nullopt},
      {"HTTP/1.1 503 x\r\nRetry-After:\r\n\r\n", std::nullopt},
      {"HTTP/1.1 503 x\r\nX-Retry-After: 4\r\n\r\n", std::nullopt},
      {"", std::nullopt},
  };
  // Printing the header block on failure tells which case broke.
  for (const auto& c : cases) {
    EXPECT_EQ(RetryAfterSeconds(c.headers, kNow), c.seconds) << c.headers;
  }
}

}  // namespace
}  // namespace morvalin
