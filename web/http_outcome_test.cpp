// Why a request ended, as the client tells its caller, against a real server on 127.0.0.1 and ports
// that fail in known ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/fixture_server.h"
#include "testsupport/unreachable_ports.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

using test::FixtureServer;

// Generous enough that a busy machine never runs into them where a row does not mean to.
constexpr long kPatientMs = 20'000;
// The /cap row serves exactly this many bytes and must complete, while /endless must stop here
// with kBodyLimit.
constexpr std::uint64_t kBodyCap = 256 * 1024;

class HttpOutcomeTest : public testing::Test {
 protected:
  // Limits are process-wide, so each test restores the defaults before the next one runs.
  void TearDown() override { SetHttpLimitsForTesting(HttpLimits{}); }
  FixtureServer server_;
};

TEST_F(HttpOutcomeTest, EveryEndIsToldApart) {
  server_.ServeBody("/page", "page");
  server_.ServeBody("/gone", "not here", "text/html", 404);
  server_.ServeBody("/broken", "oops", "text/html", 500);
  server_.ServeBody("/cap", std::string(kBodyCap, 'c'));
  server_.ServeRedirect("/moved", "/page", 301);
  server_.ServeRedirect("/loop", "/loop", 302);
  server_.ServeEndless("/endless");
  server_.ServeStall("/stall");
  server_.ServeCloseEarly("/short", std::string(3000, 's'), 10'000);
  test::FullBacklogListener backlog;
  // The refused port must end with kRefused; the full backlog listener never completes a
  // connection, so only its row's 300 ms connect limit ends it, with kNoConnection.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/x";
  const std::string unanswered = "http://127.0.0.1:" + std::to_string(backlog.Port()) + "/x";

  struct Case {
    const char* name;
    std::string url;
    TransferEnd end;
    int status;
    std::size_t body_size;
    bool no_redirect = false;
    // Three values are given, so total_timeout_ms keeps its default; the stall row shortens only
    // the idle limit, and the no-answer row only the connect limit.
    HttpLimits limits = {kPatientMs, kPatientMs, kBodyCap};
  };
  // With no_redirect the 301 reply itself comes back with its 8-byte body; the self-redirect runs
  // past kMaxRedirects, where Perform turns kComplete into kHttpStatus.
  const std::vector<Case> cases = {
      {"complete", server_.Url("/page"), TransferEnd::kComplete, 200, 4},
      {"a body of exactly the cap is complete", server_.Url("/cap"), TransferEnd::kComplete, 200, kBodyCap},
      {"redirect followed", server_.Url("/moved"), TransferEnd::kComplete, 200, 4},
      {"redirect asked for", server_.Url("/moved"), TransferEnd::kComplete, 301, 8, true},
      {"not found keeps its status and page", server_.Url("/gone"), TransferEnd::kHttpStatus, 404, 8},
      {"server error", server_.Url("/broken"), TransferEnd::kHttpStatus, 500, 4},
      {"redirect loop", server_.Url("/loop"), TransferEnd::kHttpStatus, 302, 8},
      {"body limit", server_.Url("/endless"), TransferEnd::kBodyLimit, 200, kBodyCap},
      {"stall", server_.Url("/stall"), TransferEnd::kNoData, 0, 0, false, {kPatientMs, 300, kBodyCap}},
      {"refused", refused, TransferEnd::kRefused, 0, 0},
      {"no answer to connect",
       unanswered,
       TransferEnd::kNoConnection,
       0,
       0,
       false,
       {300, kPatientMs, kBodyCap}},
      {"reply cut short", server_.Url("/short"), TransferEnd::kTransportError, 200, 3000},
      {"unaddressable URL", "http://exa mple/x", TransferEnd::kBadAddress, 0, 0},
  };
  for (const Case& c : cases) {
    // HttpRequest reads the limits at each call, so they apply to this row only.
    SetHttpLimitsForTesting(c.limits);
    // A live token that is never cancelled changes nothing.
    CancelToken token;
    HttpOutcome outcome;
    // Rows that expect status 0 thereby show that the call reset the outcome.
    outcome.status = -1;
    const std::string body =
        HttpRequest({&token, &outcome}, c.url, 0, {}, nullptr, nullptr, nullptr, nullptr, c.no_redirect);
    EXPECT_EQ(TransferEndName(outcome.end), std::string(TransferEndName(c.end))) << c.name;
    EXPECT_EQ(outcome.status, c.status) << c.name;
    EXPECT_EQ(body.size(), c.body_size) << c.name;
    // Code 0 is expected only where libcurl finished the transfer, a 404 or 500 included, or where
    // no transfer was made, as for a bad address; every other end carries a libcurl error.
    const bool clean = c.end == TransferEnd::kComplete || c.end == TransferEnd::kHttpStatus ||
                       c.end == TransferEnd::kBadAddress;
    EXPECT_EQ(outcome.curl_code == 0, clean) << c.name << ": curl code " << outcome.curl_code;
  }
}

TEST_F(HttpOutcomeTest, ReplyThatTricklesEndsAtTheTotalTimeWithWhatArrived) {
  // A byte now and then keeps the idle limit from ever firing; the total time ends it.
  const std::string page(400, 'p');
  server_.ServeData("/trickle", page, 20);
  // The connect and idle limits stay at 20 s, while the total is 1.5 s.
  SetHttpLimitsForTesting({kPatientMs, kPatientMs, kBodyCap, 1500});
  HttpOutcome outcome;
  const std::string body = HttpRequest({nullptr, &outcome}, server_.Url("/trickle"));
  EXPECT_EQ(outcome.end, TransferEnd::kNoData);
  // Status 200 means the header block arrived before the total time ran out, and the body is a
  // strict prefix of the page.
  EXPECT_EQ(outcome.status, 200);
  EXPECT_LT(body.size(), page.size());
  EXPECT_EQ(body, page.substr(0, body.size()));
}

TEST_F(HttpOutcomeTest, EarlierOutcomeIsOverwritten) {
  server_.ServeBody("/page", "page");
  // Every field starts stale, so each check below shows that it was overwritten.
  HttpOutcome outcome{TransferEnd::kRefused, 7, 7};
  EXPECT_EQ(HttpRequest({nullptr, &outcome}, server_.Url("/page")), "page");
  EXPECT_EQ(outcome.end, TransferEnd::kComplete);
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.curl_code, 0);
}

}  // namespace
}  // namespace morvalin
