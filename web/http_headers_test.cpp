/*
 * Checks RequestUserAgent against a table of header texts, each row naming its case so that a
 * failure shows which one broke.
 */
#include "web/http_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvalin {
namespace {

// The User-Agent comes from the line that names it, in whatever letter case, and never from another
// header line.
TEST(HttpHeadersTest, RequestUserAgentTable) {
  struct Case {
    const char* name;
    std::string headers;
    std::string expected;
  };
  // The last two rows show that a name followed by nothing, or by blanks only, yields
  // kDefaultUserAgent and not an empty agent.
  const std::vector<Case> cases = {
      {"no header text", "", kDefaultUserAgent},
      {"no User-Agent line", "Accept: text/html\r\nX-Token: 1", kDefaultUserAgent},
      {"the only line", "User-Agent: Agent/1", "Agent/1"},
      {"the only line, lower case", "user-agent:  Agent/2.0 ", "Agent/2.0"},
      {"mixed case on a later line", "Accept: text/html\r\nUser-agent: Agent/3\r\nX-Token: 1", "Agent/3"},
      {"upper case on the last line", "X-Token: 1\r\nUSER-AGENT: Agent/4", "Agent/4"},
      {"named inside another line", "X-Note: user-agent: Agent/5\r\nAccept: a", "Agent/5"},
      {"cut at a lone line feed", "Accept: a\nuser-agent: Agent/6\nX-Token: 1", "Agent/6"},
      {"an empty value names none", "Accept: text/html\r\nUser-agent:\r\nX-Token: 1", kDefaultUserAgent},
      {"blanks only name none", "Accept: text/html\r\nuser-agent:   ", kDefaultUserAgent},
  };
  // The row name is streamed into each expectation, so a failing row reports itself without
  // stopping the rest.
  for (const Case& c : cases) {
    EXPECT_EQ(RequestUserAgent(c.headers), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace morvalin
