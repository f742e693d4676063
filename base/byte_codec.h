#pragma once
// Fixed-width integers in byte buffers, little- and big-endian, with the bounds checked.
//
// Every binary layout this program reads or writes (the engine records, the FLV, AVI, WAV and MP3
// structures) goes through these, never through a struct laid over the bytes. A load or store that
// would reach past the end of the span does nothing: a load gives 0 and a store leaves the span as it
// was, and both report it by their result, so a short buffer can never be read or written out of
// bounds.
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace morvalin::bytes {

// True when `width` bytes at `offset` lie inside a buffer of `size` bytes (no overflow on the way).
constexpr bool Fits(std::size_t size, std::size_t offset, std::size_t width) {
  return offset <= size && width <= size - offset;
}

// The `width` (1 to 8) bytes at `offset` as an unsigned integer; 0 when they do not all lie inside.
constexpr std::uint64_t LoadLE(std::span<const std::uint8_t> in, std::size_t offset, std::size_t width) {
  if (width > 8 || !Fits(in.size(), offset, width)) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{in[offset + i]} << (8 * i);
  return value;
}
constexpr std::uint64_t LoadBE(std::span<const std::uint8_t> in, std::size_t offset, std::size_t width) {
  if (width > 8 || !Fits(in.size(), offset, width)) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | in[offset + i];
  return value;
}

// Writes the low `width` (1 to 8) bytes of `value` at `offset`; false (nothing written) when they do
// not all fit.
constexpr bool StoreLE(std::span<std::uint8_t> out, std::size_t offset, std::size_t width,
                       std::uint64_t value) {
  if (width > 8 || !Fits(out.size(), offset, width)) return false;
  for (std::size_t i = 0; i < width; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}
constexpr bool StoreBE(std::span<std::uint8_t> out, std::size_t offset, std::size_t width,
                       std::uint64_t value) {
  if (width > 8 || !Fits(out.size(), offset, width)) return false;
  for (std::size_t i = 0; i < width; ++i) {
    out[offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
  return true;
}

// Typed forms: the width is the type's. Signed types are two's complement.
template <std::integral T>
constexpr T LoadLE(std::span<const std::uint8_t> in, std::size_t offset = 0) {
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(LoadLE(in, offset, sizeof(T))));
}
template <std::integral T>
constexpr T LoadBE(std::span<const std::uint8_t> in, std::size_t offset = 0) {
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(LoadBE(in, offset, sizeof(T))));
}
template <std::integral T>
constexpr bool StoreLE(std::span<std::uint8_t> out, std::size_t offset, T value) {
  return StoreLE(out, offset, sizeof(T), static_cast<std::make_unsigned_t<T>>(value));
}
template <std::integral T>
constexpr bool StoreBE(std::span<std::uint8_t> out, std::size_t offset, T value) {
  return StoreBE(out, offset, sizeof(T), static_cast<std::make_unsigned_t<T>>(value));
}

inline float LoadFloatLE(std::span<const std::uint8_t> in, std::size_t offset = 0) {
  return std::bit_cast<float>(LoadLE<std::uint32_t>(in, offset));
}
inline bool StoreFloatLE(std::span<std::uint8_t> out, std::size_t offset, float value) {
  return StoreLE<std::uint32_t>(out, offset, std::bit_cast<std::uint32_t>(value));
}

// Views of char buffers as bytes, for the places that hold binary data in std::string.
inline std::span<const std::uint8_t> AsBytes(std::span<const char> chars) {
  return {reinterpret_cast<const std::uint8_t*>(chars.data()), chars.size()};
}
inline std::span<std::uint8_t> AsWritableBytes(std::span<char> chars) {
  return {reinterpret_cast<std::uint8_t*>(chars.data()), chars.size()};
}

}  // namespace morvalin::bytes
