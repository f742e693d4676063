#pragma once
// The site resolvers: turn one pasted play-page address into the items to download.
//
// A resolved item is one code-page-936 text "media url|file name|host key"; nothing in it is escaped,
// so a title holding "|" shifts the fields. The resolvers keep no state; they fetch pages one at a
// time on the calling thread and block until each fetch ends (time-outs and the size cap belong to
// HttpRequest). Nothing here throws.
#include <functional>
#include <string>

#include "resolve/line_outcome.h"
#include "resolve/site_table.h"

namespace morvalin {

// GET of `address` with every request option at its default; the body up to its first zero byte.
// A request that cannot be made gives "". The body of an error reply is taken like any other page
// (the resolvers do not use this: they tell a failed fetch apart). Like the resolvers' own fetches, it
// can be stopped from another thread through this thread's ScopedFetchCancel.
std::string FetchPageText(const std::string& address);

// Runs every site whose host key occurs in `line` (exact, case-sensitive), in site order, and
// calls `report` once per run with its outcome: a track with its ResolvedItem ("url|name|hostkey",
// code page 936), or a failure. A line that holds no key (an empty one included) is reported once, as
// skipped. The line is used as it is, untrimmed.
//
// A site fails when one of its pages cannot be fetched (refused, no answer within the limits, a
// status of 400 or more; it then fetches no further page), or when what it cuts from them lacks the
// title (empty or blank) or the media path (empty, or a media address with no path after its host).
// A page cut at the size limit is cut like a whole one.
void ResolveLineOutcomes(const std::string& line, const SiteTable& sites,
                         const std::function<void(const LineOutcome& outcome)>& report);

// The tracks alone: `append` is called with the ResolvedItem of every track ResolveLineOutcomes finds.
void ResolveLine(const std::string& line, const SiteTable& sites,
                 const std::function<void(const std::string& item)>& append);

// The three fields of a ResolvedItem "media url|file name|host key" (code page 936). The item is split
// at every "|"; pieces beyond the third are ignored and missing ones are empty, so a title holding "|"
// shortens the file name and its next piece becomes the host key.
struct ResolvedItemFields {
  std::string media_url;
  std::string file_name;
  std::string host_key;
  std::string page_url = {};  // the batch line that gave the item, trimmed; not part of the item's text
};
ResolvedItemFields SplitResolvedItem(const std::string& item);

}  // namespace morvalin
