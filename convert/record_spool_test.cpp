/*
 * Fills a spool of 3-byte records past several 4096-record spills, then checks the count, reads
 * chosen records back by index and compares a full copy written to a file.
 */
#include "convert/record_spool.h"

#include <gtest/gtest.h>

#include "convert/flv_test_support.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

TEST(RecordSpoolTest, RecordsBeyondTheMemoryPartComeBackInOrder) {
  RecordSpool spool(3);
  const uint32_t count = 10000;  // more than one spill of 4096
  for (uint32_t i = 0; i < count; ++i) {
    // Each record holds its index in 3 little-endian bytes, e.g. 4096 gives {0, 16, 0}.
    uint8_t record[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    ASSERT_TRUE(spool.Append(record).ok());
  }
  EXPECT_EQ(spool.size(), count);
  for (uint32_t i : {0u, 1u, 4095u, 4096u, 8191u, 8192u, 9999u, 17u}) {
    uint8_t record[3];
    ASSERT_TRUE(spool.Get(i, record).ok());
    EXPECT_EQ(record[0] | (record[1] << 8) | (record[2] << 16), static_cast<int>(i));
  }
  test::ScratchDir dir;
  OutputFile out;
  ASSERT_TRUE(out.Create(dir.File("all")).ok());
  ASSERT_TRUE(spool.CopyTo(out).ok());
  ASSERT_TRUE(out.Close().ok());
  test::Bytes all = test::ReadFile(dir.File("all"));
  ASSERT_EQ(all.size(), count * 3);
  // Record 4096 has byte 16 at offset 12289.
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(all[i * 3 + 1], uint8_t(i >> 8)) << i;
}

}  // namespace
}  // namespace morvalin
