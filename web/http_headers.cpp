/*
 * Builds and reads the plain header text of a request: default lines are added to the caller's
 * text, the agent and wire lines are read from it, and reply cookies are gathered. Find gives
 * 1-based positions and -1 when absent.
 */
#include "web/http_headers.h"

#include "text/text_ops.h"

namespace morvalin {
namespace {

void AppendLine(std::string& headers, std::string_view line) {
  headers += "\r\n";
  headers += line;
}

}  // namespace

void CompleteRequestHeaders(std::string& headers, std::string_view url, std::string_view cookies) {
  // Empty text takes its first line without a leading CR LF, and every later line comes through
  // AppendLine, which puts CR LF before it.
  if (headers.empty()) {
    headers = "Accept: */*";
  } else if (Find(headers, "Accept:") == -1) {
    AppendLine(headers, "Accept: */*");
  }
  if (Find(headers, "Referer:") == -1) AppendLine(headers, "Referer: " + std::string(url));
  if (Find(headers, "Accept-Language:") == -1) AppendLine(headers, "Accept-Language: zh-cn");
  if (Find(headers, "Content-Type:") == -1) {
    AppendLine(headers, "Content-Type: application/x-www-form-urlencoded");
  }
  if (!cookies.empty()) AppendLine(headers, "Cookie: " + std::string(cookies));
}

std::string RequestUserAgent(std::string_view headers) {
  constexpr std::string_view kName = "User-Agent:";
  const int name_at = Find(headers, kName, 1, true);
  if (name_at == -1) return kDefaultUserAgent;
  // The value is cut where the name was found, so that it comes from that line whatever the letter
  // case, and never from another header line.
  std::string_view value = headers.substr(static_cast<size_t>(name_at) - 1 + kName.size());
  // For "User-Agent: Agent/1" the name is at 1, so the value starts at index 11, and Trim gives
  // "Agent/1".
  value = value.substr(0, value.find_first_of("\r\n"));
  std::string agent = Trim(value);
  return agent.empty() ? std::string(kDefaultUserAgent) : agent;
}

std::vector<std::string> RequestHeaderLines(std::string_view headers) {
  std::vector<std::string> lines;
  size_t begin = 0;
  // In "A\r\nB" the CR ends "A", the LF leaves an empty piece that is dropped, and the end of the
  // text gives "B".
  while (begin <= headers.size()) {
    size_t end = headers.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = headers.size();
    if (end > begin) lines.emplace_back(headers.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

std::string CookiesSetBy(std::string_view response_headers) {
  std::string cookies;
  for (const std::string& line : Split(response_headers, "\r\n")) {
    if (Find(line, "Set-Cookie") == -1) continue;
    if (Find(line, ";") == -1) {
      cookies += Trim(ReplaceAll(line, "Set-Cookie:", "", true));
    } else {
      cookies += Trim(TextBetween(line, "Set-Cookie:", ";"));
    }
    cookies += "; ";
  }
  // Drops the trailing "; "; with no Set-Cookie line the text stays empty.
  if (!cookies.empty()) cookies.resize(cookies.size() - 2);
  return cookies;
}

}  // namespace morvalin
