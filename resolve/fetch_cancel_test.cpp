// Page fetches under a thread's cancel scope: the batch window relies on them to end a worker that
// waits on a server that never answers.
#include "resolve/fetch_cancel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "resolve/resolvers.h"
#include "testsupport/fixture_server.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

using test::FixtureServer;

TEST(FetchCancelTest, ACancelledScopeSendsNothingAndEndingItRestoresFetching) {
  FixtureServer server;
  server.ServeBody("/page.html", "the page");
  CancelToken outer_token;
  CancelToken inner_token;
  {
    const ScopedFetchCancel outer(outer_token);
    {
      const ScopedFetchCancel inner(inner_token);
      inner_token.Cancel();
      EXPECT_EQ(FetchPageText(server.Url("/page.html")), "");
    }
    // Back under the outer scope, whose token is not cancelled.
    EXPECT_EQ(CurrentFetchCancel(), &outer_token);
    EXPECT_EQ(FetchPageText(server.Url("/page.html")), "the page");
  }
  EXPECT_EQ(CurrentFetchCancel(), nullptr);
  EXPECT_EQ(server.RequestedPaths(), (std::vector<std::string>{"/page.html"}));
}

TEST(FetchCancelTest, CancellingFromAnotherThreadEndsAFetchThatWaits) {
  // Long enough that only the cancel can end the fetch before the wait below gives up.
  HttpLimits limits;
  limits.idle_timeout_ms = 45'000;
  SetHttpLimitsForTesting(limits);
  FixtureServer server;
  server.ServeStall("/stall.html");
  CancelToken token;
  std::future<std::string> page = std::async(std::launch::async, [&] {
    const ScopedFetchCancel scope(token);
    return FetchPageText(server.Url("/stall.html"));
  });
  while (server.RequestedPaths().empty()) std::this_thread::yield();
  // The scope is the fetching thread's own: this thread's fetches are not under it.
  EXPECT_EQ(CurrentFetchCancel(), nullptr);
  token.Cancel();
  EXPECT_EQ(page.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(page.get(), "");
  SetHttpLimitsForTesting(HttpLimits{});
}

}  // namespace
}  // namespace morvalin
