/*
 * Turns the bytes of an aria2 control file into a file length and the bytes already on disk.
 * `Reader` walks the big-endian fields in order, refusing any read that would pass the end.
 * `ParseControlFile` skips the header fields it does not need and adds up the pieces marked done
 * in the bitfield. It then adds the finished 16 KiB blocks of pieces still in flight that the
 * bitfield does not already mark. `ReadControlFileProgress` loads "<path>.aria2" under a size cap
 * and hands the bytes to the parser.
 */
#include "p2p/control_file.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/byte_codec.h"

namespace morvalin::p2p {
namespace {

constexpr std::uint16_t kVersion = 1;
constexpr std::int64_t kBlockLength = 16 * 1024;
// A control file of a file of many GiB is a few KiB; anything far larger is not one.
constexpr std::size_t kMaxControlFileBytes = 8 * 1024 * 1024;

// Reads big-endian fields in order; a read past the end makes every later read fail.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::uint64_t> Take(std::size_t width) {
    if (!bytes::Fits(bytes_.size(), offset_, width)) return std::nullopt;
    const std::uint64_t value = bytes::LoadBE(bytes_, offset_, width);
    offset_ += width;
    return value;
  }
  std::optional<std::span<const std::uint8_t>> TakeBytes(std::uint64_t length) {
    // Comparing the 64-bit length with the buffer size first means the cast to size_t below cannot
    // truncate it.
    if (length > bytes_.size() || !bytes::Fits(bytes_.size(), offset_, static_cast<std::size_t>(length))) {
      return std::nullopt;
    }
    const auto taken = bytes_.subspan(offset_, static_cast<std::size_t>(length));
    offset_ += static_cast<std::size_t>(length);
    return taken;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

bool BitSet(std::span<const std::uint8_t> bitfield, std::uint64_t index) {
  // The most significant bit comes first: index 0 is bit 0x80 of byte 0, and index 9 is bit 0x40
  // of byte 1. Callers must keep index / 8 inside the span.
  return (bitfield[index / 8] & (0x80u >> (index % 8))) != 0;
}

}  // namespace

std::optional<DiskProgress> ParseControlFile(std::span<const std::uint8_t> bytes) {
  Reader in(bytes);
  const auto version = in.Take(2);
  // The 4-byte extension field is read only to step past it.
  if (!version || *version != kVersion || !in.Take(4)) return std::nullopt;
  const auto hash_length = in.Take(4);
  if (!hash_length || !in.TakeBytes(*hash_length)) return std::nullopt;
  const auto piece_length = in.Take(4);
  const auto total = in.Take(8);
  // The 8-byte upload length is skipped. A zero piece length is refused because the piece count
  // below divides by it.
  if (!piece_length || !total || !in.Take(8) || *piece_length == 0) return std::nullopt;
  // The total must fit the int64_t fields of DiskProgress. This also keeps the rounding sum below
  // from overflowing.
  if (*total > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const auto bitfield_length = in.Take(4);
  if (!bitfield_length) return std::nullopt;
  const auto bitfield = in.TakeBytes(*bitfield_length);
  if (!bitfield) return std::nullopt;
  // Rounds up: a total of 2 MiB + 1000 with 1 MiB pieces gives 3 pieces, and an empty file gives
  // 0.
  const std::uint64_t pieces = (*total + *piece_length - 1) / *piece_length;
  // This guarantees that every BitSet on the bitfield, here and for in-flight indexes below
  // `pieces`, stays inside it.
  if (bitfield->size() * 8 < pieces) return std::nullopt;

  const auto piece_size = [&](std::uint64_t index) {
    // Only the last piece can be short: with the example above, piece 2 gives 1000. Since index <
    // pieces, the subtraction cannot wrap.
    return std::min<std::uint64_t>(*piece_length, *total - index * *piece_length);
  };
  std::uint64_t completed = 0;
  for (std::uint64_t i = 0; i < pieces; ++i) {
    if (BitSet(*bitfield, i)) completed += piece_size(i);
  }
  // Pieces in flight count their finished blocks.
  const auto in_flight = in.Take(4);
  if (!in_flight) return std::nullopt;
  for (std::uint64_t n = 0; n < *in_flight; ++n) {
    const auto index = in.Take(4);
    const auto length = in.Take(4);
    const auto blocks_length = in.Take(4);
    if (!index || !length || !blocks_length) return std::nullopt;
    const auto blocks = in.TakeBytes(*blocks_length);
    if (!blocks || *index >= pieces) return std::nullopt;
    // A piece already counted as done is not counted again from its blocks.
    if (BitSet(*bitfield, *index)) continue;
    // The recorded length is clamped, so a piece in flight never adds more than its real size.
    const std::uint64_t size = std::min<std::uint64_t>(*length, piece_size(*index));
    std::uint64_t done = 0;
    // Stops at the end of the block bitfield or of the piece. For a piece of 1000 bytes, block 0
    // adds 1000 and the loop ends.
    for (std::uint64_t b = 0; b < blocks->size() * 8 && b * kBlockLength < size; ++b) {
      if (BitSet(*blocks, b)) done += std::min<std::uint64_t>(kBlockLength, size - b * kBlockLength);
    }
    completed += done;
  }
  DiskProgress progress;
  progress.total = static_cast<std::int64_t>(*total);
  progress.completed = static_cast<std::int64_t>(std::min(completed, *total));
  return progress;
}

std::optional<DiskProgress> ReadControlFileProgress(const std::string& path) {
  // `path` names the download itself; the control file sits beside it.
  std::ifstream file(path + ".aria2", std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  char chunk[4096];
  // The gcount test keeps the final short chunk, after which read fails.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    if (bytes.size() > kMaxControlFileBytes) return std::nullopt;
  }
  return ParseControlFile(bytes);
}

}  // namespace morvalin::p2p
