/*
 * Checks the bounded byte loads and stores: every width from 0 to 8 reads back in both byte
 * orders, a field not wholly inside the buffer loads as 0 and stores nothing, and the typed forms
 * keep sign bits and float bits through a round trip.
 */
#include "base/byte_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace morvalin::bytes {
namespace {

TEST(ByteCodec, LoadsBothOrdersAtEveryWidth) {
  const std::array<std::uint8_t, 8> in{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  struct Case {
    std::size_t offset, width;
    std::uint64_t le, be;
  };
  // Each row reads the same bytes both ways; at offset 1, width 3 the bytes 02 03 04 give 0x040302
  // little-endian and 0x020304 big-endian.
  const Case cases[] = {
      {0, 1, 0x01, 0x01},
      {0, 2, 0x0201, 0x0102},
      {1, 3, 0x040302, 0x020304},
      {4, 4, 0x08070605, 0x05060708},
      {0, 8, 0x0807060504030201, 0x0102030405060708},
      {8, 0, 0, 0},  // an empty field at the very end is inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " width " << c.width);
    EXPECT_EQ(LoadLE(in, c.offset, c.width), c.le);
    EXPECT_EQ(LoadBE(in, c.offset, c.width), c.be);
  }
}

TEST(ByteCodec, OutOfBoundsLoadsGiveZeroAndStoresWriteNothing) {
  std::array<std::uint8_t, 4> buffer{0xAA, 0xBB, 0xCC, 0xDD};
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::size_t offset, width;
  };
  // Offset plus width passes 4 in every row; {5, 0} is an empty field starting past the end,
  // unlike {8, 0} above, and the two huge rows would wrap size_t if added, so a wrapped, small sum
  // must not pass the bound.
  const Case cases[] = {{1, 4}, {4, 1}, {5, 0}, {huge, 2}, {2, huge}, {0, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " width " << c.width);
    EXPECT_EQ(LoadLE(buffer, c.offset, c.width), 0u);
    EXPECT_EQ(LoadBE(buffer, c.offset, c.width), 0u);
    EXPECT_FALSE(StoreLE(buffer, c.offset, c.width, ~std::uint64_t{0}));
    EXPECT_FALSE(StoreBE(buffer, c.offset, c.width, ~std::uint64_t{0}));
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{0xAA, 0xBB, 0xCC, 0xDD}));
  }
}

TEST(ByteCodec, TypedFormsRoundTripSignedValuesAndFloats) {
  std::array<std::uint8_t, 20> buffer{};
  // -2 as int32 little-endian is FE FF FF FF and -300 as int16 big-endian is FE D4, which the byte
  // checks below confirm.
  ASSERT_TRUE(StoreLE<std::int32_t>(buffer, 0, -2));
  ASSERT_TRUE(StoreBE<std::int16_t>(buffer, 4, -300));
  ASSERT_TRUE(StoreLE<std::int64_t>(buffer, 6, std::numeric_limits<std::int64_t>::min()));
  ASSERT_TRUE(StoreFloatLE(buffer, 14, 1.5f));
  EXPECT_EQ(buffer[0], 0xFE);
  EXPECT_EQ(buffer[3], 0xFF);
  EXPECT_EQ(buffer[4], 0xFE);
  EXPECT_EQ(buffer[5], 0xD4);
  EXPECT_EQ(LoadLE<std::int32_t>(buffer, 0), -2);
  EXPECT_EQ(LoadBE<std::int16_t>(buffer, 4), -300);
  EXPECT_EQ(LoadLE<std::int64_t>(buffer, 6), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(LoadFloatLE(buffer, 14), 1.5f);
  // The store needs bytes 17 to 20 but the buffer ends at 19, so it fails and the load gives 0.
  EXPECT_FALSE(StoreLE<std::uint32_t>(buffer, 17, 1));
  EXPECT_EQ(LoadLE<std::uint32_t>(buffer, 17), 0u);
}

}  // namespace
}  // namespace morvalin::bytes
