// Cancelling requests from another thread: a request that waits on a server that never answers, or on
// a connection that never stands, comes back at once and says it was cancelled.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/fixture_server.h"
#include "testsupport/unreachable_ports.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

using test::FixtureServer;

// One request on a thread of its own, with what it returned.
struct Call {
  std::string body = "unset";
  std::string response_headers = "stale";
  HttpOutcome outcome;
  std::thread thread;

  void Start(CancelToken* token, const std::string& url) {
    thread = std::thread([this, token, url] {
      body = HttpRequest({token, &outcome}, url, 0, {}, nullptr, nullptr, nullptr, &response_headers);
    });
  }
};

// Waits until the server has received `count` requests (the test's time-out ends a wait that is never
// met).
void AwaitRequests(const FixtureServer& server, std::size_t count) {
  while (server.Requests().size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The default limits stay: without the cancel, these requests would wait for half a minute and more.
TEST(HttpCancelTest, RequestsWaitingForAReplyComeBackCancelled) {
  FixtureServer server;
  server.ServeStall("/stall");
  CancelToken token;
  std::vector<Call> calls(2);
  for (Call& call : calls) call.Start(&token, server.Url("/stall"));
  AwaitRequests(server, calls.size());

  token.Cancel();
  for (Call& call : calls) {
    call.thread.join();
    EXPECT_EQ(call.outcome.end, TransferEnd::kCancelled) << TransferEndName(call.outcome.end);
    EXPECT_EQ(call.body, "");
    // The request was sent, so the outputs describe the empty reply.
    EXPECT_EQ(call.response_headers, "");
  }
}

TEST(HttpCancelTest, RequestWaitingForAConnectionComesBackCancelled) {
  test::FullBacklogListener backlog;
  CancelToken token;
  Call call;
  call.Start(&token, "http://127.0.0.1:" + std::to_string(backlog.Port()) + "/x");
  // Whether the cancel comes before the connection attempt or during it, the request ends at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  token.Cancel();
  call.thread.join();
  EXPECT_EQ(call.outcome.end, TransferEnd::kCancelled) << TransferEndName(call.outcome.end);
  EXPECT_EQ(call.body, "");
}

TEST(HttpCancelTest, CancelledTokenSendsNothingMore) {
  FixtureServer server;
  server.ServeBody("/page", "page");
  CancelToken token;
  token.Cancel();
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string headers = "X-Token: 1";
    std::string response_headers = "stale";
    HttpOutcome outcome;
    EXPECT_EQ(HttpRequest({&token, &outcome}, server.Url("/page"), 0, {}, nullptr, nullptr, &headers,
                          &response_headers),
              "");
    EXPECT_EQ(outcome.end, TransferEnd::kCancelled);
    // Not sent: the outputs are as they were.
    EXPECT_EQ(headers, "X-Token: 1");
    EXPECT_EQ(response_headers, "stale");
  }
  EXPECT_TRUE(server.Requests().empty());
  // Another token is not affected.
  CancelToken other;
  EXPECT_EQ(HttpRequest({&other, nullptr}, server.Url("/page")), "page");
}

}  // namespace
}  // namespace morvalin
