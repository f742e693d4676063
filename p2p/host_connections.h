#pragma once
// How many connections a download may open, so that the engine stays polite to one host: at most
// kHostConnections at once to a host across all downloads, and at most kMaxConnections for one.
//
// aria2 limits connections per download only, so the engine grants each download its number when it
// lets it start, and again when aria2 starts it (before it opens more than its first connection). A
// download alone on its host gets the full number (a single download keeps its speed); one that shares
// the host gets kSharedConnections, or a single connection while another download that started alone
// still holds more than that. With at most kMaxConcurrentDownloads running, one host thus never has more
// than kMaxConnections + kMaxConcurrentDownloads - 1 or kMaxConcurrentDownloads * kSharedConnections
// connections, both within kHostConnections.
#include <string>
#include <string_view>

namespace morvalin::p2p {

inline constexpr int kHostConnections = 16;
inline constexpr int kMaxConcurrentDownloads = 8;
inline constexpr int kSharedConnections = kHostConnections / kMaxConcurrentDownloads;

// The host (and port, when given) of an address, in lower case; empty when it has none. Downloads
// whose keys are equal go to one host.
std::string HostKey(std::string_view url);

// What a download may open that would get `full` connections on a host of its own; `others` is how
// many other downloads on its host are running or about to, `wide` whether one of them holds more
// than kSharedConnections.
int GrantConnections(int full, int others, bool wide);

}  // namespace morvalin::p2p
