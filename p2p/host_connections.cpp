/*
 * Reduces an address to its host key and picks a download's connection count from how many others
 * share that host.
 */
#include "p2p/host_connections.h"

#include <algorithm>
#include <cctype>

namespace morvalin::p2p {

std::string HostKey(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = rest.rfind('@');
  // Keeps only what follows the last '@', dropping any user and password from the key.
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string host(rest);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return host;
}

int GrantConnections(int full, int others, bool wide) {
  full = std::max(full, 1);
  if (others <= 0) return full;
  if (wide) return 1;
  return std::min(full, kSharedConnections);
}

}  // namespace morvalin::p2p
