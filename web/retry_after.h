#pragma once
// The wait a reply asks for before the request is made again: its "Retry-After" header.
#include <ctime>
#include <optional>
#include <string_view>

namespace morvalin {

// The seconds the first "Retry-After" line of a raw response header block asks to wait, counted from
// `now`: either whole seconds ("120") or an HTTP date (then the time from `now` to it, 0 for a date
// already past). Nothing when the header is absent or its value is neither; a huge number of seconds
// is kept as the largest long. The header's name is matched whatever its letter case.
std::optional<long> RetryAfterSeconds(std::string_view response_headers, std::time_t now);

}  // namespace morvalin
