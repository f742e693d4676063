// An MSB-first bit reader and writer, for the bit-packed headers of the AAC, ADTS and H.263 streams.
// Whole bytes and byte-aligned integers go through base/byte_codec.h instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvalin {

// Reads and writes bit fields MSB first. Reading past the end yields zero bits, so a short input
// decodes to zero fields instead of reading out of bounds; `Overrun` tells that it happened.
class BitHelper {
 public:
  explicit BitHelper(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t Read(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      value <<= 1;
      size_t byte = position_ / 8;
      if (byte < bytes_.size()) {
        value |= (bytes_[byte] >> (7 - position_ % 8)) & 1u;
      } else {
        overrun_ = true;
      }
      ++position_;
    }
    return value;
  }
  void Skip(int bits) { position_ += static_cast<size_t>(bits); }
  bool Overrun() const { return overrun_ || position_ > bytes_.size() * 8; }

  // Writes `bits` low bits of `value` at bit position `*position` of `out`, which must be large enough.
  static void Write(std::span<uint8_t> out, size_t* position, int bits, uint32_t value) {
    for (int i = bits - 1; i >= 0; --i) {
      size_t byte = *position / 8;
      uint8_t mask = static_cast<uint8_t>(0x80u >> (*position % 8));
      if ((value >> i) & 1u) {
        out[byte] |= mask;
      } else {
        out[byte] &= static_cast<uint8_t>(~mask);
      }
      ++*position;
    }
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool overrun_ = false;
};

}  // namespace morvalin
