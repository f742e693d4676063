// The URL, cookie and header helpers on arbitrary texts: nothing may crash or read out of bounds, and
// each result keeps the promises its caller builds a request on (a path starts with "/", a followed
// redirect is an http or https URL, header lines are single non-empty lines, a User-Agent is one line).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "text/text_ops.h"
#include "web/cookies.h"
#include "web/http_headers.h"
#include "web/url.h"

namespace {

// Names the broken promise on stderr, then aborts so that the fuzzer keeps the input.
void Check(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

// rfind from 0 can only match at position 0, so this is a prefix test.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }
bool Ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void CheckUrlHelpers(const std::string& url, const std::string& location) {
  const std::string host = morvalin::UrlHost(url);
  Check(morvalin::ToLowerAscii(host) == host, "UrlHost is lower case");
  // Without the port flag, the host must hold neither a path separator nor a port.
  Check(morvalin::Find(host, "/") == -1 && morvalin::Find(host, ":") == -1, "UrlHost holds no '/' or port");
  const std::string host_port = morvalin::UrlHost(url, true);
  const int port = morvalin::UrlPort(url);
  // Only when the host-and-port form shows no colon must the port be one of the two defaults.
  if (morvalin::Find(host_port, ":") == -1) Check(port == 80 || port == 443, "UrlPort defaults to 80 or 443");
  Check(StartsWith(morvalin::UrlPath(url), "/"), "UrlPath starts with '/'");

  const std::string target = morvalin::ResolveLocation(url, location);
  const std::string lower = morvalin::ToLowerAscii(target);
  // The lowered copy lets a scheme written in capitals pass.
  Check(target.empty() || StartsWith(lower, "http://") || StartsWith(lower, "https://"),
        "ResolveLocation gives an http or https URL or nothing");
  const std::string value = morvalin::ValueAfterColon(location);
  Check(morvalin::Trim(value) == value, "ValueAfterColon is trimmed");
}

// The parameters are copies, so the helpers below may change them without touching the fuzz input.
void CheckCookieHelpers(std::string cookies, std::string returned) {
  // The item checks below run only on ASCII texts. A byte of 0x80 or more could start a two-byte
  // character that hides a blank or separator from the splitting.
  const bool ascii = Ascii(cookies) && Ascii(returned);
  // Blanks are removed before splitting, so that these items look like the blank-free items of the
  // merged text.
  const std::vector<std::string> returned_items = morvalin::Split(morvalin::RemoveBlanks(returned), ";");
  const std::string merged = morvalin::MergeCookies(cookies, returned);
  Check(merged == cookies, "MergeCookies leaves its result in the cookie text");
  if (ascii) {
    // Merged items are joined by "; ", and any blank left inside an item breaks the check below.
    const std::vector<std::string> items = morvalin::Split(merged, "; ");
    for (const std::string& item : items)
      Check(item.find(' ') == std::string::npos, "cookie items hold no blanks");
    // A repeated item makes the set smaller than the list.
    const std::set<std::string> distinct(items.begin(), items.end());
    Check(distinct.size() == items.size(), "merged cookies hold no repeated item");
    for (const std::string& item : items) {
      Check(item.size() < 8 || item.compare(item.size() - 8, 8, "=deleted") != 0,
            "deleted cookies are dropped");
    }
    for (const std::string& item : returned_items) {
      // An item ending "=deleted" removes its cookie, so only the other non-empty items must show
      // up in the merged text.
      const bool deleted = item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0;
      if (!deleted && !item.empty()) Check(distinct.count(item) == 1, "a returned cookie is kept");
    }
  }
  const std::string name = morvalin::CookieName(returned);
  Check(morvalin::Trim(name) == name, "CookieName is trimmed");
  // Only run for crashes, with nothing checked. substr(0, 2) gives at most two bytes, even from an
  // empty text.
  morvalin::RemoveDuplicateItems(cookies, returned.substr(0, 2));
}

void CheckHeaderHelpers(const std::string& headers, const std::string& url, const std::string& cookies) {
  std::string completed = headers;
  morvalin::CompleteRequestHeaders(completed, url, cookies);
  for (const char* name : {"Accept:", "Referer:", "Accept-Language:", "Content-Type:"}) {
    Check(morvalin::Find(completed, name) != -1, "completed headers name every default header");
  }
  // A Cookie header is required only when there are cookies to send.
  if (!cookies.empty())
    Check(completed.find("Cookie: " + cookies) != std::string::npos, "the cookies are sent");

  // The request's User-Agent is one line. Whether it is the caller's own value is checked by the tests.
  const std::string agent = morvalin::RequestUserAgent(headers);
  Check(!HasLineBreak(agent), "the User-Agent is one line");

  std::string joined;
  // The lines are joined to compare with the input stripped of breaks: "A: 1\r\nB: 2" must give
  // "A: 1" and "B: 2", and bare line breaks give no lines.
  for (const std::string& line : morvalin::RequestHeaderLines(headers)) {
    Check(!line.empty() && !HasLineBreak(line), "header lines are single non-empty lines");
    joined += line;
  }
  std::string without_breaks = headers;
  std::erase_if(without_breaks, [](char c) { return c == '\r' || c == '\n'; });
  Check(joined == without_breaks, "header lines keep every other byte");

  // Only run for crashes; the result is not checked.
  morvalin::CookiesSetBy(headers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string first = input.ConsumeRandomLengthString(256);
  const std::string second = input.ConsumeRandomLengthString(256);
  const std::string third = input.ConsumeRemainingBytesAsString();
  // Each text plays a different part in each group (URL, location, cookies, headers), so one input
  // tries several shapes at once.
  CheckUrlHelpers(first, second);
  CheckCookieHelpers(second, third);
  CheckHeaderHelpers(third, first, second);
  return 0;
}
