// The HTTP client against a real server on 127.0.0.1: addressing, redirects, replies of every size,
// cookies, and the limits that end a bad transfer.
#include "web/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/fixture_server.h"
#include "testsupport/unreachable_ports.h"

namespace morvalin {
namespace {

using test::FixtureServer;
using test::FullBacklogListener;
using test::RecordedRequest;
using test::RefusedPort;

// Fixture for the client tests; TearDown puts the process-wide limits back to their defaults,
// because several tests shorten them.
class HttpRequestTest : public testing::Test {
 protected:
  void TearDown() override { SetHttpLimitsForTesting(HttpLimits{}); }

  // The one request the server received, or an empty record (and a failure) when it got another count.
  RecordedRequest OnlyRequest() {
    std::vector<RecordedRequest> requests = server_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // EXPECT_EQ records a wrong count but lets the test go on, so an empty list yields a blank
    // record instead of calling back() on an empty vector.
    return requests.empty() ? RecordedRequest{} : requests.back();
  }

  FixtureServer server_;
};

TEST_F(HttpRequestTest, UrlFormsReachTheRightPortAndTarget) {
  server_.ServeBody("/", "root");
  server_.ServeBody("/Play/A.html", "page");
  const std::string port = std::to_string(server_.Port());
  struct Case {
    std::string url;
    std::string target;
    std::string body;
  };
  // The rows cover an upper-case scheme, no scheme at all, no path (sent as "/"), and a query
  // holding "http" that must not be taken for a scheme; every row must carry the port in Host.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + port + "/Play/A.html?ID=7", "/Play/A.html?ID=7", "page"},
      {"HTTP://127.0.0.1:" + port + "/Play/A.html", "/Play/A.html", "page"},
      {"127.0.0.1:" + port + "/Play/A.html?x=http", "/Play/A.html?x=http", "page"},
      {"http://127.0.0.1:" + port, "/", "root"},
      {"127.0.0.1:" + port, "/", "root"},
  };
  for (const Case& c : cases) {
    server_.ClearRequests();
    EXPECT_EQ(HttpRequest(c.url), c.body) << c.url;
    RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, "GET") << c.url;
    EXPECT_EQ(request.target, c.target) << c.url;
    EXPECT_EQ(request.local_port, server_.Port()) << c.url;
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + port) << c.url;
  }
}

TEST_F(HttpRequestTest, RedirectsAreFollowedUnlessTurnedOff) {
  server_.ServeRedirect("/start", "/middle", 301);
  server_.ServeRedirect("/middle", "final?n=1", 302);  // relative to /middle
  server_.ServeBody("/final", "arrived");

  std::string response_headers;
  EXPECT_EQ(HttpRequest(server_.Url("/start"), 0, {}, nullptr, nullptr, nullptr, &response_headers),
            "arrived");
  EXPECT_EQ(server_.RequestedPaths(), (std::vector<std::string>{"/start", "/middle", "/final"}));
  // The relative Location "final?n=1" is resolved against /middle, so the last request targets
  // /final?n=1, query included.
  EXPECT_EQ(server_.Requests().back().target, "/final?n=1");
  // response_headers holds only the final reply's block, so it starts with the 200 status line and
  // not the 301.
  EXPECT_EQ(response_headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

  server_.ClearRequests();
  // With no_redirect the 301 reply's own body, "redirect", comes back, and the server sees one
  // request.
  EXPECT_EQ(HttpRequest(server_.Url("/start"), 0, {}, nullptr, nullptr, nullptr, &response_headers, true),
            "redirect");
  EXPECT_EQ(server_.RequestedPaths(), (std::vector<std::string>{"/start"}));
  EXPECT_EQ(response_headers.rfind("HTTP/1.1 301 Moved Permanently\r\n", 0), 0u);
  EXPECT_NE(response_headers.find("Location: /middle\r\n"), std::string::npos);
}

TEST_F(HttpRequestTest, RedirectOfAPost) {
  server_.ServeRedirect("/post-302", "/target", 302);
  server_.ServeRedirect("/post-307", "/target", 307);
  server_.ServeBody("/target", "done");
  struct Case {
    const char* path;
    const char* final_method;
    const char* final_body;
  };
  // A POST redirected by 302 is sent again as a GET without a body, while a 307 keeps the method
  // and the "k=v" body.
  for (const Case& c : {Case{"/post-302", "GET", ""}, Case{"/post-307", "POST", "k=v"}}) {
    server_.ClearRequests();
    EXPECT_EQ(HttpRequest(server_.Url(c.path), 1, "k=v"), "done") << c.path;
    std::vector<RecordedRequest> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u) << c.path;
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "k=v");
    EXPECT_EQ(requests[1].method, c.final_method) << c.path;
    EXPECT_EQ(requests[1].body, c.final_body) << c.path;
  }
}

TEST_F(HttpRequestTest, RedirectLoopEndsWithTheLastReply) {
  server_.ServeRedirect("/loop", "/loop");
  EXPECT_EQ(HttpRequest(server_.Url("/loop")), "redirect");
  // After kMaxRedirects hops the last redirect reply's body is returned; more than two requests
  // show that the loop was followed again and again.
  EXPECT_GT(server_.Requests().size(), 2u);
}

TEST_F(HttpRequestTest, BodiesComeBackWholeWhateverTheirSizeOrStatus) {
  std::string binary;
  // Each byte is (i * 131) >> 3 cut to a char, so the body holds bytes of many values, the first
  // of them a zero.
  for (int i = 0; i < 8 * 1024 * 1024; ++i) binary += static_cast<char>((i * 131) >> 3);
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  // The 1024- and 1025-byte rows sit on either side of a 1024-byte boundary; the 404 and 500 rows
  // show that an error page comes back like any other body.
  const std::vector<Case> cases = {
      {"exactly one read buffer", std::string(1024, 'k'), 200},
      {"one byte more", std::string(1025, 'k'), 200},
      {"empty", "", 200},
      {"binary, 8 MiB", binary, 200},
      {"error page", "<h1>gone</h1>", 404},
      {"server error", "oops", 500},
  };
  for (const Case& c : cases) {
    server_.ServeBody("/b", c.body, "application/octet-stream", c.status);
    std::string response_headers;
    std::string body = HttpRequest(server_.Url("/b"), 0, {}, nullptr, nullptr, nullptr, &response_headers);
    EXPECT_EQ(body.size(), c.body.size()) << c.name;
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both multi-megabyte
    // strings.
    EXPECT_TRUE(body == c.body) << c.name;
    EXPECT_EQ(response_headers.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << c.name;
  }
}

TEST_F(HttpRequestTest, CookiesTheReplySetsAreReturnedAndMerged) {
  // The three Set-Cookie names differ only in letter case; HttpRequest rewrites each to
  // "Set-Cookie" before reading cookies, so all three are returned and only that spelling stays in
  // response_headers.
  server_.ServeBody("/login", "ok", "text/html", 200,
                    {{"set-cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}, {"SET-COOKIE", "gone=deleted"}});
  server_.ServeBody("/plain", "ok");

  std::string returned;
  std::string response_headers;
  EXPECT_EQ(HttpRequest(server_.Url("/login"), 0, {}, nullptr, &returned, nullptr, &response_headers), "ok");
  // Each value is cut at its first ";", so "a=1; Path=/" gives "a=1".
  EXPECT_EQ(returned, "a=1; b=2; gone=deleted");
  EXPECT_NE(response_headers.find("Set-Cookie: a=1; Path=/\r\n"), std::string::npos);
  EXPECT_EQ(response_headers.find("set-cookie"), std::string::npos);
  EXPECT_EQ(response_headers.find("SET-COOKIE"), std::string::npos);

  // Supplied cookies are sent, then merged with what the reply set.
  std::string cookies = "b=0; c=3; gone=1";
  EXPECT_EQ(HttpRequest(server_.Url("/login"), 0, {}, &cookies, &returned), "ok");
  EXPECT_EQ(server_.Requests().back().Header("Cookie"), "b=0; c=3; gone=1");
  // The reply's a and b replace the supplied values, c is kept, and gone, which the reply set to
  // "deleted", is dropped.
  EXPECT_EQ(cookies, "a=1; b=2; c=3");
  EXPECT_EQ(returned, "a=1;b=2;gone=deleted");

  // A reply without cookies leaves an empty text; the caller's cookies only lose their blanks.
  cookies = "x = 1; y=2";
  EXPECT_EQ(HttpRequest(server_.Url("/plain"), 0, {}, &cookies, &returned), "ok");
  EXPECT_EQ(returned, "");
  EXPECT_EQ(cookies, "x=1; y=2");

  // Without supplied cookies nothing is kept between requests.
  EXPECT_EQ(HttpRequest(server_.Url("/plain")), "ok");
  // With cookies nullptr, CompleteRequestHeaders gets an empty text and adds no Cookie line.
  EXPECT_FALSE(server_.Requests().back().HasHeader("Cookie"));
}

TEST_F(HttpRequestTest, RequestThatGetsNoReplyGivesEmptyBytes) {
  server_.ServeBody("/x", "plain");
  const std::vector<std::string> urls = {
      "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/x",
      // An https request to a server that speaks plain HTTP fails in the handshake.
      "https://127.0.0.1:" + std::to_string(server_.Port()) + "/x",
  };
  for (const std::string& url : urls) {
    std::string cookies = "a = 1";
    std::string returned = "stale";
    std::string headers;
    std::string response_headers = "stale";
    EXPECT_EQ(HttpRequest(url, 0, {}, &cookies, &returned, &headers, &response_headers), "") << url;
    // The request was made, so the outputs describe an empty reply.
    EXPECT_EQ(response_headers, "") << url;
    EXPECT_EQ(returned, "") << url;
    // Merging with an empty reply still rewrites the supplied text, so "a = 1" loses its blanks.
    EXPECT_EQ(cookies, "a=1") << url;
    // The empty header text was completed in place, starting with the Accept line and a Referer
    // naming the request URL.
    EXPECT_EQ(headers.rfind("Accept: */*\r\nReferer: " + url, 0), 0u) << url;
  }
}

TEST_F(HttpRequestTest, ConcurrentRequestsKeepTheirOwnReplies) {
  // The bodies differ in both length and letter, so a reply handed to the wrong thread cannot
  // match by chance.
  for (int i = 0; i < 4; ++i) server_.ServeBody("/t" + std::to_string(i), std::string(50'000 + i, 'a' + i));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 10; ++n) {
        if (HttpRequest(server_.Url("/t" + std::to_string(i))) != std::string(50'000 + i, 'a' + i)) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(HttpRequestTest, UnansweredConnectionIsGivenUp) {
  // Only the connect limit is short: without it the request would wait for the system's own
  // connection time-out, minutes, and run into the test's time-out.
  SetHttpLimitsForTesting({300, 60'000, 64ull * 1024 * 1024});
  FullBacklogListener listener;
  EXPECT_EQ(HttpRequest("http://127.0.0.1:" + std::to_string(listener.Port()) + "/"), "");
}

TEST_F(HttpRequestTest, StalledServerIsGivenUp) {
  // Connect 5 s and idle 300 ms: the connection stands, no data ever comes, and the idle limit
  // ends the request.
  SetHttpLimitsForTesting({5'000, 300, 64ull * 1024 * 1024});
  server_.ServeStall("/stall");
  std::string response_headers = "stale";
  EXPECT_EQ(HttpRequest(server_.Url("/stall"), 0, {}, nullptr, nullptr, nullptr, &response_headers), "");
  // The request was sent, so the stale output is replaced by the empty header block.
  EXPECT_EQ(response_headers, "");
}

TEST_F(HttpRequestTest, EndlessBodyStopsAtTheCap) {
  // The body must stop at exactly the cap, 1048583 bytes, though the server keeps sending, and
  // must hold only x bytes.
  const std::uint64_t cap = 1024 * 1024 + 7;
  SetHttpLimitsForTesting({5'000, 5'000, cap});
  server_.ServeEndless("/endless");
  std::string body = HttpRequest(server_.Url("/endless"));
  EXPECT_EQ(body.size(), cap);
  EXPECT_EQ(body.find_first_not_of('x'), std::string::npos);
}

TEST_F(HttpRequestTest, ReplyCutShortGivesWhatArrived) {
  server_.ServeCloseEarly("/short", std::string(3000, 's'), 10'000);
  // The server closes the connection early, and the 3000 bytes that arrived are returned rather
  // than an empty string.
  EXPECT_EQ(HttpRequest(server_.Url("/short")), std::string(3000, 's'));
}

}  // namespace
}  // namespace morvalin
