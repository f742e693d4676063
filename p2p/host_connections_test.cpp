#include "p2p/host_connections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace morvalin::p2p {
namespace {

TEST(HostKeyTest, HostAndPortInLowerCaseWithoutUserOrPath) {
  struct Case {
    const char* url;
    const char* key;
  };
  const Case cases[] = {
      {"http://Media.Example:8080/a/b.mp3", "media.example:8080"},
      {"https://user:pw@media.example/x?y#z", "media.example"},
      {"http://media.example?q=1", "media.example"},
      {"ftp://[::1]:21/f", "[::1]:21"},
      {"no scheme at all", ""},
      {"http://", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HostKey(c.url), c.key) << c.url;
}

// Downloads started one after another on one host, with at most kMaxConcurrentDownloads running: the
// host never has more than kHostConnections, whatever the order of starts and ends.
TEST(GrantConnectionsTest, OneHostNeverGetsMoreThanItsShare) {
  EXPECT_EQ(GrantConnections(8, 0, false), 8);  // alone: the full number
  EXPECT_EQ(GrantConnections(3, 0, false), 3);  // a low limit's number stays
  EXPECT_EQ(GrantConnections(0, 0, false), 1);
  EXPECT_EQ(GrantConnections(8, 3, false), kSharedConnections);
  EXPECT_EQ(GrantConnections(1, 3, false), 1);
  EXPECT_EQ(GrantConnections(8, 3, true), 1);

  // Every order of eight starts with one end in between: the first starts alone, ends at `ends_at`.
  for (int ends_at = 0; ends_at <= kMaxConcurrentDownloads; ++ends_at) {
    std::vector<int> running;
    int peak = 0;
    for (int start = 0; start < kMaxConcurrentDownloads + 1; ++start) {
      if (start == ends_at && !running.empty()) running.erase(running.begin());
      if (static_cast<int>(running.size()) == kMaxConcurrentDownloads) break;
      const bool wide =
          std::any_of(running.begin(), running.end(), [](int n) { return n > kSharedConnections; });
      running.push_back(GrantConnections(8, static_cast<int>(running.size()), wide));
      int sum = 0;
      for (int n : running) sum += n;
      peak = std::max(peak, sum);
    }
    EXPECT_LE(peak, kHostConnections) << ends_at;
  }
}

}  // namespace
}  // namespace morvalin::p2p
