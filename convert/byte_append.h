// Little-endian integers appended to a growing byte vector, for the headers that the writers build
// field by field (RIFF, AVI, Speex). The bytes themselves are laid down by base/byte_codec.h.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_codec.h"

namespace morvalin {

// Appends `value` in sizeof(T) bytes, least significant first; the width is named at the call:
// AppendLE<uint16_t>(out, 1).
template <std::unsigned_integral T>
void AppendLE(std::vector<uint8_t>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  bytes::StoreLE<T>(out, at, value);
}

}  // namespace morvalin
