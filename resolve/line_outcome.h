#pragma once
// How one batch line ended: the resolvers report, for every site whose key the line holds, either a
// track or the reason there is none; a line that holds no key (or is empty) is skipped. The texts
// here are what the run log shows for a line and for a batch (code page 936).
#include <cstddef>
#include <string>
#include <string_view>

namespace morvalin {

// Why a site gave no track for a line.
enum class ResolveFailure {
  kNone,
  // A page could not be fetched:
  kRefused,         // nothing listens at the page's host and port
  kNoAnswer,        // the connection stood, but nothing arrived in time
  kNoConnection,    // no connection in time, or the host name was not found
  kHttpStatus,      // the server answered with a failing status (http_status holds it)
  kTransportError,  // the reply was cut short or the transfer broke
  kBadAddress,      // the page's address cannot be addressed
  // The page arrived but lacks what the site's resolver cuts:
  kNoTitle,
  kNoMediaPath,  // the media path, or a media address that is empty or has no path after its host
  kNoTitleNorMediaPath,
};

struct LineOutcome {
  enum class Kind { kTrack, kSkipped, kFailed };
  Kind kind = Kind::kSkipped;
  std::string host_key;  // the site that gave the track or failed; empty when skipped
  std::string item;      // a track's ResolvedItem "media url|file name|host key"
  ResolveFailure failure = ResolveFailure::kNone;
  int http_status = 0;  // with kHttpStatus
  std::string address;  // with a fetch failure: the page that could not be fetched
  int retries = 0;      // how often the line's pages were asked for again before this outcome
};

// The counts of one batch. A line counts as failed when one of its sites failed, so a line naming
// two sites may count both a track and a failure.
struct BatchSummary {
  std::size_t lines = 0;
  std::size_t tracks = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
};

// The text of a skipped or failed line: its number (from 1), the line as typed (cut to
// kShownLineChars characters) and the reason, with the HTTP status and the page when there are
// some, and how often the line was retried when it was. Code page 936.
inline constexpr std::size_t kShownLineChars = 300;
std::string LineOutcomeText(std::size_t line_number, std::string_view line, const LineOutcome& outcome);
std::string BatchSummaryText(const BatchSummary& summary);

// The first `max_chars` characters of a code-page-936 text (a double-byte character counts as one and
// is never split), with "..." appended when something was cut.
std::string CutGbkText(std::string_view text, std::size_t max_chars);

}  // namespace morvalin
