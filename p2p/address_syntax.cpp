#include "p2p/address_syntax.h"

namespace morvalin::p2p {
namespace {

bool IsPort(std::string_view text) {
  if (text.empty()) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace

bool HostPartSplits(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view rest = url.substr(scheme_end + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.front() == '@' || authority.front() == ':') return false;
  // The user part ends at the last "@"; a bracket in it is an IPv6 host in the wrong place.
  const std::size_t at = authority.rfind('@');
  std::string_view host_port = authority;
  if (at != std::string_view::npos) {
    if (authority.substr(0, at).find('[') != std::string_view::npos) return false;
    host_port = authority.substr(at + 1);
    // "user@" is taken as a user with an empty host when a path, query or fragment follows.
    if (host_port.empty()) return authority.size() < rest.size();
  }
  std::string_view port;
  if (host_port.front() == '[') {
    const std::size_t close = host_port.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view after = host_port.substr(close + 1);
    if (after.empty()) return true;
    if (after.front() != ':') return false;
    port = after.substr(1);
  } else {
    const std::size_t colon = host_port.find(':');
    const std::string_view host = host_port.substr(0, colon);
    if (host.find('[') != std::string_view::npos) return false;
    if (colon == std::string_view::npos) return true;
    port = host_port.substr(colon + 1);
  }
  return IsPort(port);
}

}  // namespace morvalin::p2p
