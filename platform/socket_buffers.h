#pragma once
// What the kernel grants a program that sizes its own socket buffers.
#include <cstdint>

namespace morvalin::platform {

// The largest receive buffer a program may set on a socket (Linux: net.core.rmem_max); a larger request
// is cut to it. 0 when it cannot be read.
std::int64_t MostReceiveBuffer();

}  // namespace morvalin::platform
