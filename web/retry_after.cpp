/*
 * Reads how long a reply asks to wait before a retry, from a raw header block. RetryAfterSeconds
 * asks HeaderValue for the first line whose trimmed name matches Retry-After in any letter case,
 * then reads the trimmed value as whole seconds if it starts with a digit, or else as an HTTP date
 * through libcurl.
 */
#include "web/retry_after.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <limits>
#include <string>

namespace morvalin {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The value of the first header line called `name`, or nothing.
std::optional<std::string_view> HeaderValue(std::string_view block, std::string_view name) {
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view line = block.substr(0, end);
    // With no newline left, the rest is the last line and the loop ends; the '\r' of a CRLF line
    // stays at the end and Trimmed strips it.
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    const std::size_t colon = line.find(':');
    // Lines without a colon, such as the status line, never match.
    if (colon != std::string_view::npos && SameLetters(Trimmed(line.substr(0, colon)), name)) {
      return Trimmed(line.substr(colon + 1));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<long> RetryAfterSeconds(std::string_view response_headers, std::time_t now) {
  const std::optional<std::string_view> value = HeaderValue(response_headers, "Retry-After");
  if (!value || value->empty()) return std::nullopt;
  // A sign such as in "-3" is not a digit, so that value is handed to curl_getdate as a date.
  if (std::isdigit(static_cast<unsigned char>(value->front()))) {
    long seconds = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
    // Twenty-three nines overflow long and become its largest value rather than nothing.
    if (error == std::errc::result_out_of_range) return std::numeric_limits<long>::max();
    // Leftover text such as the "s" of "3s" makes the whole value unreadable.
    if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return seconds;
  }
  // curl_getdate needs a NUL-terminated string, which a string_view does not promise, hence the
  // copy.
  const std::time_t at = curl_getdate(std::string(*value).c_str(), nullptr);
  if (at == -1) return std::nullopt;
  // A date 12 seconds after now gives 12; a date already past gives 0, not a negative wait.
  return at > now ? static_cast<long>(at - now) : 0L;
}

}  // namespace morvalin
