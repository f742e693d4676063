// What the HTTP client puts on the wire, byte for byte, captured by a bare listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/raw_listener.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

using test::RawListener;

// The User-Agent value sent when the caller's headers name no agent of their own; the requests are
// compared against it byte for byte.
const char kAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// A complete reply with a two-byte body and Connection: close, so each call returns "ok" and the
// listener records a single request.
const char kOkReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// The listener's port is only known at run time, so every expected Host line is built from the
// listener that received the request.
std::string HostLine(const RawListener& listener) {
  return "Host: 127.0.0.1:" + std::to_string(listener.Port()) + "\r\n";
}

// The default lines joined by CR LF, with no line end after the last one; Referer carries the
// request URL itself. The completed headers text equals this string, and on the wire these lines
// follow User-Agent.
std::string DefaultLines(const std::string& url) {
  return "Accept: */*\r\nReferer: " + url +
         "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
}

TEST(HttpRequestWireTest, GetCarriesExactlyTheDefaultLines) {
  RawListener listener(kOkReply);
  const std::string url = listener.Url("/play/1.html?id=7");
  std::string headers;
  // With no caller headers, the headers output is filled with exactly the default lines, and
  // method 0 puts GET on the request line.
  EXPECT_EQ(HttpRequest(url, 0, {}, nullptr, nullptr, &headers), "ok");

  EXPECT_EQ(headers, DefaultLines(url));
  ASSERT_EQ(listener.Requests().size(), 1u);
  // The wire order is request line, Host, User-Agent, then the defaults and the empty line; with
  // no body nothing follows it.
  EXPECT_EQ(listener.Requests()[0], "GET /play/1.html?id=7 HTTP/1.1\r\n" + HostLine(listener) +
                                        "User-Agent: " + kAgent + "\r\n" + DefaultLines(url) + "\r\n\r\n");
}

// The header lines after Host of the one request `listener` received, up to the empty line.
std::string LinesAfterHost(const RawListener& listener) {
  // Copied once, so that the size check and the indexing below see the same list.
  const std::vector<std::string> requests = listener.Requests();
  // A marker string instead of a failure, so that a wrong count shows up in the message of the
  // table case that caused it.
  if (requests.size() != 1) return "<" + std::to_string(requests.size()) + " requests>";
  const std::string& raw = requests[0];
  size_t begin = raw.find(HostLine(listener));
  size_t end = raw.find("\r\n\r\n");
  if (begin == std::string::npos || end == std::string::npos) return "<no header block>";
  begin += HostLine(listener).size();
  // The end is found from the start of the request, so the first empty line ends the block. Adding
  // 2 keeps the last header line's CR LF but drops the empty line: "Host: h\r\nA: 1\r\n\r\n" gives
  // "A: 1\r\n".
  return raw.substr(begin, end + 2 - begin);
}

TEST(HttpRequestWireTest, CallerHeadersAndCookiesTable) {
  struct Case {
    const char* name;
    std::string headers;
    const char* cookies;           // nullptr: not supplied
    std::string expected_headers;  // the completed text, with the URL written as {url}
    std::string expected_lines;    // the header lines after Host, with {url}
  };
  const std::string agent_line = std::string("User-Agent: ") + kAgent + "\r\n";
  // The placeholder stands in for the URL, which differs with each listener's port; with_url puts
  // the real URL in.
  const std::string defaults = DefaultLines("{url}");
  // Caller lines come before the defaults. A User-Agent, Referer or Accept the caller gives, in
  // any case, takes the place of the default of that name. A user-agent named inside another
  // line's value is still sent as its own first line. Cookies go last, and only when not empty.
  const std::vector<Case> cases = {
      {"an extra line first", "X-Token: 1", nullptr, "X-Token: 1\r\n" + defaults,
       agent_line + "X-Token: 1\r\n" + defaults + "\r\n"},
      {"own Referer kept, no second one", "Referer: http://from.example/", nullptr,
       "Referer: http://from.example/\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded",
       agent_line + "Referer: http://from.example/\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\n"},
      {"lower-case user-agent replaces the default", "user-agent: Agent/2.0", nullptr,
       "user-agent: Agent/2.0\r\n" + defaults, "user-agent: Agent/2.0\r\n" + defaults + "\r\n"},
      {"own Accept and User-Agent", "User-Agent: Agent/3\r\nAccept: text/html", nullptr,
       "User-Agent: Agent/3\r\nAccept: text/html\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded",
       "User-Agent: Agent/3\r\nAccept: text/html\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\n"},
      {"User-Agent named inside another line", "X-Note: User-Agent: Agent/4\r\n", nullptr,
       "X-Note: User-Agent: Agent/4\r\n\r\nAccept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded",
       "User-Agent: Agent/4\r\nX-Note: User-Agent: Agent/4\r\nAccept: */*\r\nReferer: {url}\r\n"
       "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"},
      {"user-agent in lower case inside a later line", "X-Token: 1\r\nX-Note: user-agent: Agent/5", nullptr,
       "X-Token: 1\r\nX-Note: user-agent: Agent/5\r\n" + defaults,
       "User-Agent: Agent/5\r\nX-Token: 1\r\nX-Note: user-agent: Agent/5\r\n" + defaults + "\r\n"},
      {"an empty value is still sent", "X-Empty:", nullptr, "X-Empty:\r\n" + defaults,
       agent_line + "X-Empty:\r\n" + defaults + "\r\n"},
      {"supplied cookies go last", "", "a=1; b=2", defaults + "\r\nCookie: a=1; b=2",
       agent_line + defaults + "\r\nCookie: a=1; b=2\r\n"},
      {"supplied empty cookies add no line", "", "", defaults, agent_line + defaults + "\r\n"},
  };
  for (const Case& c : cases) {
    RawListener listener(kOkReply);
    const std::string url = listener.Url("/p");
    auto with_url = [&url](std::string text) {
      // Each occurrence is replaced, 5 being the length of "{url}"; the search starts again from
      // the beginning of the text after every replacement.
      for (size_t at; (at = text.find("{url}")) != std::string::npos;) text.replace(at, 5, url);
      return text;
    };
    std::string headers = c.headers;
    // A null `c.cookies` passes no cookie pointer at all, while the empty case passes an empty
    // string; neither may add a Cookie line.
    std::string cookies = c.cookies != nullptr ? c.cookies : "";
    EXPECT_EQ(HttpRequest(url, 0, {}, c.cookies != nullptr ? &cookies : nullptr, nullptr, &headers), "ok")
        << c.name;
    EXPECT_EQ(headers, with_url(c.expected_headers)) << c.name;
    EXPECT_EQ(LinesAfterHost(listener), with_url(c.expected_lines)) << c.name;
  }
}

TEST(HttpRequestWireTest, PostSendsTheBodyWithItsLength) {
  RawListener listener(kOkReply);
  const std::string url = listener.Url("/form");
  std::string post_bytes;
  // Method 1 is POST. The body argument is empty on entry, so the post text is sent, and that text
  // is written back into it.
  EXPECT_EQ(HttpRequest(url, 1, "a=1&b=2", nullptr, nullptr, nullptr, nullptr, false, &post_bytes), "ok");
  EXPECT_EQ(post_bytes, "a=1&b=2");
  ASSERT_EQ(listener.Requests().size(), 1u);
  // Content-Length 7 is the size of "a=1&b=2". It follows the default lines, and the body follows
  // the empty line.
  EXPECT_EQ(listener.Requests()[0], "POST /form HTTP/1.1\r\n" + HostLine(listener) + "User-Agent: " + kAgent +
                                        "\r\n" + DefaultLines(url) + "\r\nContent-Length: 7\r\n\r\na=1&b=2");
}

TEST(HttpRequestWireTest, BodyBytesWinOverTextAndLargeBodiesGoWithoutExpect) {
  // The size is given explicitly because the literal starts with a NUL, which would otherwise end
  // the string at once.
  std::string binary("\0\x01\xFF\r\n", 5);
  // 3 * 1024 * 1024 + 1 = 3145729 bytes, a body large enough that only a missing Expect line shows
  // no interim reply was waited for.
  std::string large(3 * 1024 * 1024 + 1, 'z');
  for (const std::string& bytes : {binary, large}) {
    RawListener listener(kOkReply);
    std::string post_bytes = bytes;
    // A body argument that is not empty is sent as it is, in place of the post text "ignored".
    EXPECT_EQ(HttpRequest(listener.Url("/up"), 1, "ignored", nullptr, nullptr, nullptr, nullptr, false,
                          &post_bytes),
              "ok");
    EXPECT_EQ(post_bytes, bytes);
    ASSERT_EQ(listener.Requests().size(), 1u);
    const std::string raw = listener.Requests()[0];
    // The binary body holds a CR LF but no empty line, and the search starts at the beginning, so
    // the head ends at the header block's own empty line.
    const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 4);
    EXPECT_NE(head.find("Content-Length: " + std::to_string(bytes.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(head.find("Expect"), std::string::npos);
    // EXPECT_TRUE rather than EXPECT_EQ, so that a failure does not print three megabytes.
    EXPECT_TRUE(raw.substr(head.size()) == bytes) << "body of " << bytes.size() << " bytes differs";
  }
}

TEST(HttpRequestWireTest, HeadSendsABodyWhenGivenAndReadsNone) {
  // The reply promises a body it never sends: a HEAD must not wait for it.
  const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
  struct Case {
    const char* post_text;
    std::string expected_tail;  // the request after the default lines
  };
  // The post text, when there is one, is sent with its length; an empty one adds no Content-Length
  // line.
  for (const Case& c : {Case{"q=1", "\r\nContent-Length: 3\r\n\r\nq=1"}, Case{"", "\r\n\r\n"}}) {
    RawListener listener(reply);
    const std::string url = listener.Url("/h");
    std::string response_headers;
    // Method 2 is HEAD: the call returns an empty body at once, even though the reply announces
    // 100 bytes, and the full header block still comes back.
    EXPECT_EQ(HttpRequest(url, 2, c.post_text, nullptr, nullptr, nullptr, &response_headers), "");
    EXPECT_EQ(response_headers, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    ASSERT_EQ(listener.Requests().size(), 1u);
    EXPECT_EQ(listener.Requests()[0], "HEAD /h HTTP/1.1\r\n" + HostLine(listener) + "User-Agent: " + kAgent +
                                          "\r\n" + DefaultLines(url) + c.expected_tail);
  }
}

TEST(HttpRequestWireTest, MethodOutsideTheRangeIsGet) {
  // Values on both sides of the methods used above (0 to 2) fall back to GET, and the post text is
  // then left off the wire.
  for (int method : {-1, 3, 7}) {
    RawListener listener(kOkReply);
    EXPECT_EQ(HttpRequest(listener.Url("/m"), method, "body"), "ok");
    ASSERT_EQ(listener.Requests().size(), 1u);
    EXPECT_EQ(listener.Requests()[0].rfind("GET /m HTTP/1.1\r\n", 0), 0u) << method;
    EXPECT_EQ(listener.Requests()[0].find("body"), std::string::npos) << method;
  }
}

TEST(HttpRequestWireTest, ProxyGetsTheAbsoluteUrl) {
  struct Case {
    const char* url;
    const char* request_line;
    const char* host_line;
  };
  // Through a proxy, the request line carries the absolute URL: the host is lower-cased, a missing
  // scheme becomes http, and an explicit port is kept while the path keeps its case. No Proxy-
  // header is added.
  const std::vector<Case> cases = {
      {"http://Music.Example:8080/p?x=1", "GET http://music.example:8080/p?x=1 HTTP/1.1\r\n",
       "Host: music.example:8080\r\n"},
      {"music.example/Play/2.html", "GET http://music.example/Play/2.html HTTP/1.1\r\n",
       "Host: music.example\r\n"},
  };
  for (const Case& c : cases) {
    RawListener proxy(kOkReply);
    // The last argument names the proxy as host and port; the listener plays the proxy.
    EXPECT_EQ(HttpRequest(c.url, 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                          "127.0.0.1:" + std::to_string(proxy.Port())),
              "ok")
        << c.url;
    ASSERT_EQ(proxy.Requests().size(), 1u) << c.url;
    const std::string raw = proxy.Requests()[0];
    EXPECT_EQ(raw.rfind(std::string(c.request_line) + c.host_line, 0), 0u) << raw;
    EXPECT_EQ(raw.find("Proxy-"), std::string::npos) << raw;
  }
  // An https request asks the same proxy for a tunnel (which this listener does not give).
  RawListener proxy(kOkReply);
  EXPECT_EQ(HttpRequest("HTTPS://Music.Example/s", 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                        "127.0.0.1:" + std::to_string(proxy.Port())),
            "");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // For https the proxy is asked for a tunnel to the lower-cased host on port 443, the scheme's
  // default; the call returns an empty body.
  EXPECT_EQ(proxy.Requests()[0].rfind("CONNECT music.example:443 HTTP/1.1\r\n", 0), 0u)
      << proxy.Requests()[0];
}

TEST(HttpRequestWireTest, TargetBytesThatWouldBreakTheRequestLineAreEncoded) {
  RawListener listener(kOkReply);
  // Bytes up to 0x20 and 0x7F are percent-encoded in upper-case hex, so the blank becomes %20 and
  // 0x01 becomes %01. Bytes above 0x7F, '?' and '#' pass unchanged.
  EXPECT_EQ(HttpRequest(listener.Url("/a b/\x01\xD6\xD0.mp3?q=#f")), "ok");
  ASSERT_EQ(listener.Requests().size(), 1u);
  EXPECT_EQ(listener.Requests()[0].rfind("GET /a%20b/%01\xD6\xD0.mp3?q=#f HTTP/1.1\r\n", 0), 0u);
}

// The returned block has CR LF line ends and any-case set-cookie names written as "Set-Cookie".
// Returned cookies join the name=value pairs with "; " and leave out attributes such as Path.
TEST(HttpRequestWireTest, ResponseHeaderBlockTable) {
  struct Case {
    const char* name;
    std::string reply_head;  // without the final empty line
    std::string expected_block;
    std::string expected_cookies;
  };
  // The reply adds "Content-Length: 4" as its last line; the padding line makes the whole block,
  // through its empty last line, exactly `size` bytes long.
  auto padded_head = [](size_t size) {
    const std::string fixed = "HTTP/1.1 200 OK\r\nX-Pad: \r\nSet-Cookie: k=1\r\nContent-Length: 4\r\n\r\n";
    // `fixed` is 17 + 9 + 17 + 19 + 2 = 64 bytes, so padded_head(4999) pads X-Pad with 4935 'p'
    // bytes.
    return "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(size - fixed.size(), 'p') + "\r\nSet-Cookie: k=1";
  };
  const std::vector<Case> cases = {
      {"line ends become CR LF", "HTTP/1.1 200 OK\nX-A: 1\nset-cookie: s=9",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nSet-Cookie: s=9\r\n\r\n", "s=9"},
      {"mixed case set-cookie lines",
       "HTTP/1.1 200 OK\r\nset-cookie: a=1; Path=/\r\nSET-COOKIE: b=2\r\nX-Set-Cookie-Note: n",
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nX-Set-Cookie-Note: n\r\n\r\n",
       "a=1; b=2; X-Set-Cookie-Note: n"},
      {"no cookies", "HTTP/1.1 404 Not Found\r\nX-A: 1", "HTTP/1.1 404 Not Found\r\nX-A: 1\r\n\r\n", ""},
      {"a block of 4999 bytes fits", padded_head(4999), padded_head(4999) + "\r\n\r\n", "k=1"},
      {"a block of 5000 bytes does not", padded_head(5000), "", ""},
  };
  for (const Case& c : cases) {
    RawListener listener(c.reply_head + "\r\nContent-Length: 4\r\n\r\nbody");
    // The stale values show that both outputs are overwritten, even when the result is empty.
    std::string response_headers = "stale";
    std::string returned_cookies = "stale";
    EXPECT_EQ(HttpRequest(listener.Url("/"), 0, {}, nullptr, &returned_cookies, nullptr, &response_headers),
              "body")
        << c.name;
    std::string expected_block = c.expected_block;
    if (!expected_block.empty()) {
      // The final CR LF pair is the empty line, so the reply's Content-Length line goes just
      // before it.
      expected_block.insert(expected_block.size() - 2, "Content-Length: 4\r\n");
    }
    EXPECT_EQ(response_headers.size(), expected_block.size()) << c.name;
    // Comparing sizes first skips the text comparison when the sizes already differ, so a failure
    // does not print a 5000-byte block twice.
    if (response_headers.size() != expected_block.size()) continue;
    EXPECT_EQ(response_headers, expected_block) << c.name;
    EXPECT_EQ(returned_cookies, c.expected_cookies) << c.name;
  }
}

TEST(HttpRequestWireTest, UnaddressableUrlSendsNothingAndLeavesOutputsAlone) {
  RawListener listener(kOkReply);
  const std::string port = std::to_string(listener.Port());
  // The cases are an empty host, a blank in the host, a CR LF and a NUL in the path, and port
  // 70000, above 65535. The bad-host and bad-path cases aim at the listener's own port, so any
  // request that went out would be recorded.
  const std::vector<std::string> urls = {"http://",
                                         "http:///x",
                                         "http://bad host.example:" + port + "/",
                                         "http://127.0.0.1:" + port + "/a\r\nX-Injected: 1",
                                         "http://127.0.0.1:70000/",
                                         std::string("http://127.0.0.1:") + port + std::string("/\0x", 3)};
  for (const std::string& url : urls) {
    // The doubled blank shows the cookies are not rewritten when nothing is sent.
    std::string cookies = "a=1;  b=2";
    std::string returned = "r";
    std::string headers = "X: y";
    std::string response_headers = "h";
    std::string post_bytes;
    EXPECT_EQ(
        HttpRequest(url, 1, "text", &cookies, &returned, &headers, &response_headers, false, &post_bytes), "")
        << url;
    EXPECT_EQ(cookies, "a=1;  b=2") << url;
    EXPECT_EQ(returned, "r") << url;
    EXPECT_EQ(headers, "X: y") << url;
    EXPECT_EQ(response_headers, "h") << url;
    // The body argument stays empty: the post text is not written back unless a request goes out.
    EXPECT_EQ(post_bytes, "") << url;
  }
  EXPECT_TRUE(listener.Requests().empty());
}

}  // namespace
}  // namespace morvalin
