/*
 * Builds control files by hand in the layout the parser reads, with an empty extension, info hash
 * and upload length. It then checks the sums the parser reports and the inputs it must refuse.
 */
#include "p2p/control_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/byte_codec.h"

namespace morvalin::p2p {
namespace {

// A control file of version 1 with the given pieces done and pieces in flight.
struct InFlight {
  std::uint32_t index;
  std::uint32_t length;
  std::vector<std::uint8_t> blocks;
};
std::vector<std::uint8_t> ControlFile(std::uint32_t piece_length, std::uint64_t total,
                                      std::vector<std::uint8_t> bitfield,
                                      std::vector<InFlight> in_flight = {}, std::uint16_t version = 1) {
  std::vector<std::uint8_t> out;
  // Writes `value` big-endian in `width` bytes, the most significant byte first.
  auto put = [&out](std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
      out.push_back(static_cast<std::uint8_t>(value >> (8 * (width - 1 - i))));
  };
  put(version, 2);
  put(0, 4);  // extension
  put(0, 4);  // no info hash
  put(piece_length, 4);
  put(total, 8);
  put(0, 8);  // uploaded
  put(bitfield.size(), 4);
  out.insert(out.end(), bitfield.begin(), bitfield.end());
  put(in_flight.size(), 4);
  for (const InFlight& piece : in_flight) {
    put(piece.index, 4);
    put(piece.length, 4);
    put(piece.blocks.size(), 4);
    out.insert(out.end(), piece.blocks.begin(), piece.blocks.end());
  }
  return out;
}

constexpr std::uint32_t kMiB = 1024 * 1024;
constexpr std::uint32_t kBlock = 16 * 1024;

TEST(ControlFile, CountsDonePiecesAndFinishedBlocksOfPiecesInFlight) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::int64_t total;
    std::int64_t completed;
  };
  // 0xE0 marks bits 0–2, all three pieces. 0xC0 marks the first two 16 KiB blocks. 0xFF on piece 0
  // is ignored because the bitfield already has it. The empty file has no pieces, so an empty
  // bitfield is enough.
  const std::uint64_t total = 2 * kMiB + 1000;  // three pieces, the last of 1000 bytes
  const Case cases[] = {
      {"nothing done", ControlFile(kMiB, total, {0x00}), total, 0},
      {"first piece", ControlFile(kMiB, total, {0x80}), total, kMiB},
      {"all pieces, the last short", ControlFile(kMiB, total, {0xE0}), total, total},
      {"two blocks of the second piece in flight",
       ControlFile(kMiB, total, {0x80}, {{1, kMiB, {0xC0, 0, 0, 0}}}), total, kMiB + 2 * kBlock},
      {"the short last piece in flight", ControlFile(kMiB, total, {0x00}, {{2, 1000, {0x80}}}), total, 1000},
      {"a piece both done and in flight counts once", ControlFile(kMiB, total, {0x80}, {{0, kMiB, {0xFF}}}),
       total, kMiB},
      {"an empty file", ControlFile(kMiB, 0, {}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto progress = ParseControlFile(c.bytes);
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->total, c.total);
    EXPECT_EQ(progress->completed, c.completed);
  }
}

TEST(ControlFile, RejectsTruncatedMalformedAndOtherVersions) {
  // 0xA0 marks pieces 0 and 2, and piece 1 is in flight, so the file uses every field, including a
  // block bitfield.
  const std::vector<std::uint8_t> good = ControlFile(kMiB, 3 * kMiB, {0xA0}, {{1, kMiB, {0x80}}});
  ASSERT_TRUE(ParseControlFile(good).has_value());
  // Every proper prefix must fail, so no field may be left off, down to the last block byte.
  for (std::size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(ParseControlFile(std::span(good).first(size)).has_value());
  }
  EXPECT_FALSE(ParseControlFile(ControlFile(kMiB, 3 * kMiB, {0xA0}, {}, 0)).has_value());
  EXPECT_FALSE(ParseControlFile(ControlFile(0, 3 * kMiB, {0xA0})).has_value());      // no piece length
  // 20 MiB needs 20 piece bits, but one byte gives 8.
  EXPECT_FALSE(ParseControlFile(ControlFile(kMiB, 20 * kMiB, {0xFF})).has_value());  // bitfield too short
  // With 3 MiB in 1 MiB pieces, the only valid indexes are 0 to 2.
  EXPECT_FALSE(
      ParseControlFile(ControlFile(kMiB, 3 * kMiB, {0xA0}, {{7, kMiB, {}}})).has_value());  // no such piece
  // ~0 exceeds INT64_MAX.
  EXPECT_FALSE(ParseControlFile(ControlFile(kMiB, ~0ull, {0xA0})).has_value());             // absurd length
  EXPECT_FALSE(ReadControlFileProgress("/nonexistent/morvalin/file").has_value());
}

}  // namespace
}  // namespace morvalin::p2p
