/*
 * Keeps a row of text cells in one string: for each column a 4-byte little-endian length, then
 * that many bytes, columns back to back. A cell is reached by walking the lengths from the start,
 * so Find's work grows with the column index, and SetCell shifts every later byte when a cell's
 * length changes. Both constructors write a header for each column, so a row made with n columns
 * has n readable cells; with zero columns the row is empty and every lookup fails.
 */
#include "app/packed_row.h"

#include <algorithm>
#include <cstdint>

#include "base/byte_codec.h"

namespace morvalin {

namespace {
constexpr std::size_t kLengthBytes = 4;
// Room for the texts a row usually gets soon after it is made (a name, a time or figures, a source, a
// folder), so that filling it in does not grow the block step by step.
constexpr std::size_t kUsualRowBytes = 128;
}  // namespace

PackedRow::PackedRow(std::size_t columns, std::string_view first) {
  if (columns == 0) return;
  // Reserved before the assign so that filling the other columns later usually stays within the
  // same buffer.
  bytes_.reserve(kUsualRowBytes);
  // Every byte starts at zero, so each column after the first has a zero-length header; for
  // columns 3 and first "ab" that is 3*4+2 = 14 bytes.
  bytes_.assign(columns * kLengthBytes + first.size(), '\0');
  auto out = bytes::AsWritableBytes(bytes_);
  bytes::StoreLE<std::uint32_t>(out, 0, static_cast<std::uint32_t>(first.size()));
  // Overwrites the zeros just after the first header; the other headers sit after the first cell's
  // text.
  bytes_.replace(kLengthBytes, first.size(), first);
}

PackedRow::PackedRow(std::size_t columns, std::span<const std::string_view> cells) {
  // Cells beyond `columns` are dropped; missing ones below become empty cells, so columns 2 with
  // {"x"} gives a 1, "x", then a 0, 9 bytes in all.
  cells = cells.first(std::min(columns, cells.size()));
  std::size_t size = columns * kLengthBytes;
  for (std::string_view cell : cells) size += cell.size();
  bytes_.reserve(size);
  for (std::size_t i = 0; i < columns; ++i) {
    const std::string_view cell = i < cells.size() ? cells[i] : std::string_view();
    const std::size_t at = bytes_.size();
    bytes_.append(kLengthBytes, '\0');
    bytes::StoreLE<std::uint32_t>(bytes::AsWritableBytes(bytes_), at,
                                  static_cast<std::uint32_t>(cell.size()));
    bytes_.append(cell);
  }
}

std::size_t PackedRow::Find(std::size_t column) const {
  const auto in = bytes::AsBytes(bytes_);
  std::size_t at = 0;
  for (std::size_t i = 0; i < column; ++i) {
    // A header that would run past the end means the row is shorter than the column asked for.
    if (!bytes::Fits(in.size(), at, kLengthBytes)) return std::string::npos;
    at += kLengthBytes + bytes::LoadLE<std::uint32_t>(in, at);
  }
  // For the 14-byte example, column 1 is at 6, column 2 at 10, and column 3 at 14 fails the fit
  // check.
  return bytes::Fits(in.size(), at, kLengthBytes) ? at : std::string::npos;
}

std::string_view PackedRow::Cell(std::size_t column) const {
  const std::size_t at = Find(column);
  if (at == std::string::npos) return {};
  const std::size_t length = bytes::LoadLE<std::uint32_t>(bytes::AsBytes(bytes_), at);
  // substr clamps a length running past the end to the bytes that remain.
  return std::string_view(bytes_).substr(at + kLengthBytes, length);
}

bool PackedRow::SetCell(std::size_t column, std::string_view text) {
  const std::size_t at = Find(column);
  if (at == std::string::npos) return false;
  const std::size_t length = bytes::LoadLE<std::uint32_t>(bytes::AsBytes(bytes_), at);
  // An unchanged value leaves the bytes alone and returns false, so callers can tell a real
  // change.
  if (std::string_view(bytes_).substr(at + kLengthBytes, length) == text) return false;
  bytes_.replace(at + kLengthBytes, length, text);
  // The header stays at the same offset because only bytes after it moved.
  bytes::StoreLE<std::uint32_t>(bytes::AsWritableBytes(bytes_), at, static_cast<std::uint32_t>(text.size()));
  return true;
}

}  // namespace morvalin
