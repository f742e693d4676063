/*
 * Reads the kernel's receive buffer ceiling from /proc, giving 0 for a missing, unreadable,
 * non-numeric or negative value.
 */
#include "platform/socket_buffers.h"

#include <fstream>

namespace morvalin::platform {

std::int64_t MostReceiveBuffer() {
  std::ifstream in("/proc/sys/net/core/rmem_max");
  std::int64_t bytes = 0;
  if (!(in >> bytes) || bytes < 0) return 0;
  return bytes;
}

}  // namespace morvalin::platform
