#include "testsupport/open_connections.h"

#include <fstream>
#include <sstream>
#include <string>

namespace morvalin::test {

int OpenConnections(int port) {
  // /proc/net/tcp: a heading, then "sl local_address rem_address st ..." with addresses as hex
  // "ADDRESS:PORT"; state 01 is established.
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (!(fields >> slot >> local >> remote >> state) || state != "01") continue;
    const std::size_t colon = local.rfind(':');
    if (colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port) ++count;
  }
  return count;
}

}  // namespace morvalin::test
