/*
 * Exercises the fixture server with a real httplib client on loopback. It covers fixed bodies and
 * the request record, binding to chosen addresses, Range answers, redirects, replies cut short,
 * counted body bytes, and shutdown during a stalled request.
 */
#include "testsupport/fixture_server.h"

#include <gtest/gtest.h>

namespace morvalin::test {
namespace {

TEST(FixtureServer, ServesBodiesAndRecordsRequests) {
  FixtureServer server;
  server.ServeBody("/page.html", "hello", "text/html", 200, {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}});
  httplib::Client client("127.0.0.1", server.Port());
  auto res = client.Get("/page.html?x=1", {{"X-Test", "yes"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "hello");
  // The two Set-Cookie values stay two separate header lines.
  EXPECT_EQ(res->get_header_value_count("Set-Cookie"), 2u);

  auto missing = client.Get("/none");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  auto requests = server.Requests();
  // The 404 request for /none is recorded too, since Dispatch records before looking up a route.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/page.html?x=1");
  EXPECT_EQ(requests[0].path, "/page.html");
  // Looked up in lower case, since Header ignores letter case.
  EXPECT_EQ(requests[0].Header("x-test"), "yes");
  EXPECT_EQ(requests[0].local_port, server.Port());
  EXPECT_EQ(server.RequestedPaths(), (std::vector<std::string>{"/page.html", "/none"}));
}

// A server on another loopback address and a port of its choosing, as one that an address with a fixed
// port reaches; one on an address this host does not have cannot bind and serves nothing.
TEST(FixtureServer, ListensOnAChosenAddressAndPort) {
  FixtureServer first("127.0.0.2", 0);
  ASSERT_GT(first.Port(), 0);
  FixtureServer chosen("127.0.0.3", first.Port(), 16);
  ASSERT_EQ(chosen.Port(), first.Port());
  EXPECT_EQ(chosen.Url("/a"), "http://127.0.0.3:" + std::to_string(first.Port()) + "/a");
  chosen.ServeBody("/a", "on three");
  httplib::Client client("127.0.0.3", chosen.Port());
  auto res = client.Get("/a");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "on three");

  FixtureServer elsewhere("192.0.2.1", chosen.Port());
  EXPECT_EQ(elsewhere.Port(), -1);
}

TEST(FixtureServer, AnswersRangeRequests) {
  FixtureServer server;
  server.ServeData("/media.bin", "0123456789");
  httplib::Client client("127.0.0.1", server.Port());
  auto res = client.Get("/media.bin", {{"Range", "bytes=4-"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->body, "456789");
}

TEST(FixtureServer, RedirectsAndCloseEarly) {
  FixtureServer server;
  server.ServeRedirect("/old", "/new");
  server.ServeBody("/new", "moved");
  server.ServeCloseEarly("/short", "abc", 100);
  httplib::Client client("127.0.0.1", server.Port());
  client.set_follow_location(true);
  auto res = client.Get("/old");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "moved");
  auto cut = client.Get("/short");
  // Passes when the request failed or the body fell short of the promised 100 bytes.
  EXPECT_FALSE(cut && cut->body.size() == 100);
}

TEST(FixtureServer, DroppingRepliesAreCutThenWholeAndBodyBytesAreCounted) {
  FixtureServer server;
  server.ServeDataDropping("/cut.bin", "0123456789", 4, 1);
  httplib::Client client("127.0.0.1", server.Port());
  auto cut = client.Get("/cut.bin");
  EXPECT_FALSE(cut && cut->body == "0123456789");
  auto rest = client.Get("/cut.bin", {{"Range", "bytes=4-"}});
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->status, 206);
  EXPECT_EQ(rest->body, "456789");
  // The 4 bytes of the cut first reply plus the 6 of the whole Range reply.
  EXPECT_EQ(server.BodyBytesSent(), 4u + 6u);
}

TEST(FixtureServer, StallEndsWhenTheServerStops) {
  auto server = std::make_unique<FixtureServer>();
  server->ServeStall("/stall");
  httplib::Client client("127.0.0.1", server->Port());
  // A 300 ms read timeout, so the Get fails instead of waiting on the stall.
  client.set_read_timeout(0, 300000);
  auto res = client.Get("/stall");
  EXPECT_FALSE(res);
  server.reset();  // must not hang
}

}  // namespace
}  // namespace morvalin::test
