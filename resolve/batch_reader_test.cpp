// The batch reader against fixture servers that fail in each way a page can fail: which failures are
// asked for again and how often, what the line's outcome then says, and how many pages it reads at
// once. Waits are shortened (a second lasts a millisecond), so nothing here measures time.
#include "resolve/batch_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "resolve/fetch_retry.h"
#include "testsupport/fixture_server.h"
#include "testsupport/unreachable_ports.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

using test::FixtureReply;
using test::FixtureServer;

// Four pages at once, two per host, and a retry's second lasting 1 ms, so the 1, 2 and 4 second
// waits of three retries take about 7 ms in all.
constexpr BatchReaderLimits kQuick{4, 2, std::chrono::milliseconds(1)};

std::string SiteDPage(const std::string& name) {
  return "var url = \"http://media.example/" + name + ".mp3\";<div class=\"tie\"><h2>" + name + "</h2></div>";
}

FixtureReply Reply(int status, std::string body,
                   std::vector<std::pair<std::string, std::string>> headers = {}, int delay_ms = 0,
                   bool cut = false) {
  return FixtureReply{status, std::move(body), std::move(headers), delay_ms, cut};
}

// All lines of a reader, in order.
std::vector<ReadLine> ReadAll(BatchReader& reader, std::size_t count) {
  std::vector<ReadLine> all;
  while (all.size() < count) {
    std::vector<ReadLine> taken = reader.TakeFrom(all.size());
    if (taken.empty()) break;
    for (ReadLine& line : taken) all.push_back(std::move(line));
  }
  return all;
}

TEST(BatchReaderTest, PassingFailuresAreAskedAgainAndLastingOnesAreNot) {
  const FixtureReply good = Reply(200, SiteDPage("t"));
  const FixtureReply cut = Reply(200, "var url = \"http://media", {}, 0, /*cut=*/true);
  auto status = [](int code, std::vector<std::pair<std::string, std::string>> headers = {}) {
    return Reply(code, "busy", std::move(headers));
  };
  const struct Case {
    const char* name;
    std::vector<FixtureReply> replies;
    int requests;  // at the server
    int retries;
    LineOutcome::Kind kind;
    int final_status;  // of a failed line
  } cases[] = {
      {"503 once", {status(503), good}, 2, 1, LineOutcome::Kind::kTrack, 0},
      {"429 with Retry-After in seconds",
       {status(429, {{"Retry-After", "2"}}), good},
       2,
       1,
       LineOutcome::Kind::kTrack,
       0},
      {"Retry-After far away is capped",
       {status(503, {{"Retry-After", "99999"}}), good},
       2,
       1,
       LineOutcome::Kind::kTrack,
       0},
      {"Retry-After as a date",
       {status(503, {{"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}}), good},
       2,
       1,
       LineOutcome::Kind::kTrack,
       0},
      {"408, 500, 502 then good",
       {status(408), status(500), status(502), good},
       4,
       3,
       LineOutcome::Kind::kTrack,
       0},
      {"504 every time", {status(504)}, 4, 3, LineOutcome::Kind::kFailed, 504},
      {"connection lost mid-reply twice", {cut, cut, good}, 3, 2, LineOutcome::Kind::kTrack, 0},
      {"404 is not asked again", {status(404), good}, 1, 0, LineOutcome::Kind::kFailed, 404},
      {"403 is not asked again", {status(403), good}, 1, 0, LineOutcome::Kind::kFailed, 403},
      {"501 is not asked again", {status(501), good}, 1, 0, LineOutcome::Kind::kFailed, 501},
      {"a page without markers is not asked again",
       {Reply(200, "nothing here"), good},
       1,
       0,
       LineOutcome::Kind::kFailed,
       0},
  };
  // Each case gets a fresh server and reader, so request counts never carry over. For a failure
  // that may pass, requests = 1 + retries, e.g. "408, 500, 502 then good" gives 3 passing
  // failures, 3 retries and 4 requests. A lasting failure such as 404 stops after 1 request, even
  // though a good reply waits behind it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.ServeReplies("/sited.example/1.html", c.replies);
    CancelToken cancel;
    BatchReader reader({server.Url("/sited.example/1.html")}, DefaultSiteTable(), cancel, kQuick);
    const std::vector<ReadLine> lines = ReadAll(reader, 1);
    ASSERT_EQ(lines.size(), 1u);
    // Counted at the server, so retried requests are included. For "504 every time", that is 1 try
    // + kMaxFetchRetries (3) = 4, after which the 504 stands as the line's failed outcome.
    EXPECT_EQ(static_cast<int>(server.RequestedPaths().size()), c.requests);
    EXPECT_EQ(lines[0].retries, c.retries);
    ASSERT_EQ(lines[0].outcomes.size(), 1u);
    const LineOutcome& outcome = lines[0].outcomes[0];
    EXPECT_EQ(outcome.kind, c.kind);
    // ReadOnce copies the line's retry count into every outcome, so each outcome's count and the
    // line's count must agree.
    EXPECT_EQ(outcome.retries, c.retries);
    // A 200 page without markers is not a passing failure, so it ends failed after one request
    // with http_status 0.
    if (c.kind == LineOutcome::Kind::kFailed) {
      EXPECT_EQ(outcome.http_status, c.final_status);
    }
  }
}

// A port that refuses and a server that never answers are both passing failures, so each line uses
// all kMaxFetchRetries retries.
TEST(BatchReaderTest, NoConnectionAndNoAnswerAreTriedFourTimesInAll) {
  HttpLimits limits;
  limits.connect_timeout_ms = 2'000;
  // A 200 ms idle limit makes each stalled fetch end quickly as no answer rather than hang.
  limits.idle_timeout_ms = 200;
  SetHttpLimitsForTesting(limits);
  FixtureServer server;
  server.ServeStall("/sited.example/stall.html");
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/sited.example/1.html";
  CancelToken cancel;
  BatchReader reader({refused, server.Url("/sited.example/stall.html")}, DefaultSiteTable(), cancel, kQuick);
  const std::vector<ReadLine> lines = ReadAll(reader, 2);
  // Reset before the assertions, because a failing ASSERT returns at once and would leave the
  // shortened limits in place for later tests.
  SetHttpLimitsForTesting(HttpLimits{});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].outcomes.at(0).failure, ResolveFailure::kRefused);
  EXPECT_EQ(lines[0].retries, kMaxFetchRetries);
  EXPECT_EQ(lines[1].outcomes.at(0).failure, ResolveFailure::kNoAnswer);
  EXPECT_EQ(lines[1].retries, kMaxFetchRetries);
  // The refused line never reaches the fixture server, so all 4 requests are the stall line's 1
  // try plus 3 retries.
  EXPECT_EQ(server.RequestedPaths().size(), 4u);
}

// SiteE reads three pages in order; when its play page fails once, only that page is asked again, and
// the order holds.
TEST(BatchReaderTest, ARetriedLineAsksOnlyForThePageThatFailedAndKeepsItsOrder) {
  FixtureServer server;
  SiteTable sites = DefaultSiteTable();
  // Every site host is pointed at the fixture server, so the site's extra pages are served here as
  // well.
  for (Site& site : sites) {
    for (std::string* host : {&site.media_host, &site.web_host, &site.image_host}) {
      if (!host->empty()) *host = server.HostPort();
    }
  }
  server.ServeBody("/i/c.php", "var ik123=\"dj/\"; var ikdj=\"" + server.HostPort() + "\";");
  // The play page fails once with 503 and then answers, so the line needs exactly one retry.
  server.ServeReplies(
      "/sitee.example/1.html",
      {Reply(503, "busy"), Reply(200,
                                 ";var furl=\"a/b.flv\";</TITLE><meta name=\"keywords\" content=\"T\" "
                                 "/><meta name=\"description")});
  server.ServeBody("/_sys_vw.vhtml", "VW_VSID=\"abc\";");
  CancelToken cancel;
  BatchReader reader({server.Url("/sitee.example/1.html")}, sites, cancel, kQuick);
  const std::vector<ReadLine> lines = ReadAll(reader, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].outcomes.at(0).kind, LineOutcome::Kind::kTrack);
  EXPECT_EQ(lines[0].retries, 1);
  // Only the play page appears twice. On the retry, "/i/c.php" at fetch place 0 has the same
  // address as before, so Fetch returns the kept page instead of asking again, and the later page
  // still comes last.
  EXPECT_EQ(server.RequestedPaths(), (std::vector<std::string>{"/i/c.php", "/sitee.example/1.html",
                                                               "/sitee.example/1.html", "/_sys_vw.vhtml"}));
}

// Many lines on three hosts, every page late: never more than two pages at once from one host, nor
// more than four in all, and every line ends, in order.
TEST(BatchReaderTest, ReadsSideBySideWithinTheCaps) {
  // 30 lines spread over three servers (i % 3); each reply is held 30 ms so that fetches overlap
  // and the caps are actually tested.
  FixtureServer hosts[3];
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) {
    FixtureServer& host = hosts[i % 3];
    const std::string path = "/sited.example/" + std::to_string(i) + ".html";
    host.ServeReplies(path, {Reply(200, SiteDPage(std::to_string(i)), {}, 30)});
    lines.push_back(host.Url(path));
  }
  // Many copies of one address as well.
  for (int i = 0; i < 40; ++i) lines.push_back(lines[0]);
  CancelToken cancel;
  // The shared counter is reset before the reader starts, so the check at the end covers only this
  // reader's fetches.
  FixtureServer::ResetMostRequestsAtOnceOfAll();
  BatchReader reader(lines, DefaultSiteTable(), cancel, kQuick);
  const std::vector<ReadLine> read = ReadAll(reader, lines.size());
  ASSERT_EQ(read.size(), lines.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    ASSERT_EQ(read[i].outcomes.size(), 1u) << i;
    EXPECT_EQ(read[i].outcomes[0].kind, LineOutcome::Kind::kTrack) << i;
    const std::string name = std::to_string(i < 30 ? i : 0);
    EXPECT_EQ(read[i].outcomes[0].item,
              "http://media.example/" + name + ".mp3|" + name + ".mp3|sited.example");
  }
  // Matches kQuick: pages_per_host 2 and pages_at_once 4.
  for (const FixtureServer& host : hosts) EXPECT_LE(host.MostRequestsAtOnce(), 2);
  EXPECT_LE(FixtureServer::MostRequestsAtOnceOfAll(), 4);
}

// Cancelling ends a wait for a retry, a wait for a host and a fetch under way; nothing is handed out.
TEST(BatchReaderTest, CancellingEndsEveryWaitAtOnce) {
  FixtureServer server;
  server.ServeStall("/sited.example/stall.html");
  server.ServeReplies("/sited.example/busy.html", {Reply(503, "busy", {{"Retry-After", "30"}})});
  CancelToken cancel;
  // Every line is on one server, so with the default limits only two of them can be read at once.
  // The others wait for room on that host, and the busy line's Retry-After of 30 is real seconds.
  std::vector<std::string> lines(6, server.Url("/sited.example/stall.html"));
  lines.push_back(server.Url("/sited.example/busy.html"));
  auto reader = std::make_unique<BatchReader>(lines, DefaultSiteTable(), cancel);  // real waits
  while (server.RequestedPaths().size() < 2) std::this_thread::yield();
  cancel.Cancel();
  // Returns empty at once, without waiting out the stall or the 30-second retry.
  EXPECT_TRUE(reader->TakeFrom(0).empty());
  // The join finishes only because the cancel already ended every fetch and wait.
  reader.reset();  // joins its threads
}

}  // namespace
}  // namespace morvalin
