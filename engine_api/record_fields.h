#pragma once
// How the fields of an engine record are read and written, the one way the program's records, the
// fake engine and p2p.so all do it. Integers are little-endian at the field's offset and go through
// base/byte_codec.h; texts are UTF-16LE in fields of a fixed width and go through the functions below,
// which never reach past their field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/byte_codec.h"
#include "engine_api/record_layout.h"

namespace morvalin::layout {

// A borrowed record block as bytes. The boundary's caller guarantees the laid-out size behind the
// address (engine_api/p2p.h); the span is valid for the duration of the call only.
inline std::span<const std::uint8_t> ParamRecord(const void* block) {
  return {static_cast<const std::uint8_t*>(block), param::kLaidOut};
}
inline std::span<std::uint8_t> InfoRecord(void* block) {
  return {static_cast<std::uint8_t*>(block), info::kLaidOut};
}

// The bytes of `field` in `record`; empty when the record is too short to hold the whole field.
inline std::span<const std::uint8_t> FieldBytes(std::span<const std::uint8_t> record, const Field& field) {
  if (!bytes::Fits(record.size(), field.offset, field.width)) return {};
  return record.subspan(field.offset, field.width);
}
inline std::span<std::uint8_t> FieldBytes(std::span<std::uint8_t> record, const Field& field) {
  if (!bytes::Fits(record.size(), field.offset, field.width)) return {};
  return record.subspan(field.offset, field.width);
}

// A flag is set when any byte of its field is non-zero, whatever the field's width.
inline bool FlagIsSet(std::span<const std::uint8_t> field) {
  return std::any_of(field.begin(), field.end(), [](std::uint8_t byte) { return byte != 0; });
}

// ---- Texts -------------------------------------------------------------------------------------------

// The text a UTF-16LE field holds: its code units up to the first zero unit, or up to the field's end
// when no zero unit ends it. Only whole units count (an odd last byte is none), and nothing past the
// field is read.
inline std::span<const std::uint8_t> Utf16FieldText(std::span<const std::uint8_t> field) {
  std::size_t length = 0;
  while (length + 1 < field.size() && (field[length] != 0 || field[length + 1] != 0)) length += 2;
  return field.first(length);
}

// Where a text longer than its field is cut.
enum class Utf16Cut {
  kToField,       // at the field's end: a full field has no terminating zero unit
  kKeepZeroUnit,  // one unit before it, so that a zero unit always ends the text
};

// The first write rule, the cut: how many bytes of the UTF-16LE `units` a field of `width` bytes
// keeps. Only whole units are kept, and a cut never leaves the first half of a surrogate pair at the
// end.
inline std::size_t Utf16CutLength(std::span<const std::uint8_t> units, std::size_t width, Utf16Cut cut) {
  std::size_t room = width & ~std::size_t{1};
  if (cut == Utf16Cut::kKeepZeroUnit) room = room >= 2 ? room - 2 : 0;
  const std::size_t whole = units.size() & ~std::size_t{1};
  if (whole <= room) return whole;
  std::size_t length = room;
  if (length >= 2) {
    const std::uint16_t last = bytes::LoadLE<std::uint16_t>(units, length - 2);
    if (last >= 0xD800 && last <= 0xDBFF) length -= 2;
  }
  return length;
}

// The second write rule, the clearing: writes the cut text at the start of `field` and clears the rest
// of the field, so that nothing of a longer text it replaces is left behind.
inline void WriteUtf16Field(std::span<std::uint8_t> field, std::span<const std::uint8_t> units,
                            Utf16Cut cut) {
  const std::size_t length = Utf16CutLength(units, field.size(), cut);
  std::copy_n(units.begin(), length, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(length), field.end(), std::uint8_t{0});
}

}  // namespace morvalin::layout
