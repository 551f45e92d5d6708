/*
 * Checks a sink that writes into a caller's fixed block: appending, overwriting earlier bytes, and
 * refusing what does not fit.
 */
#include "support/BlockByteSink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BlockByteSink, WritesInPlaceAndFailsForGoodAtTheEnd) {
  std::vector<uint8_t> block(8, 0xEE);
  CBlockByteSink sink(block.data(), 6);
  const uint8_t bytes[] = {1, 2, 3, 4};
  EXPECT_TRUE(sink.Write(bytes, 4));
  EXPECT_TRUE(sink.WriteAt(1, bytes, 3));
  // 2 + 3 = 5 exceeds the 4 bytes written, though it is within the capacity of 6.
  EXPECT_FALSE(sink.WriteAt(2, bytes, 3)) << "past what was written";
  EXPECT_TRUE(sink.Failed());
  EXPECT_FALSE(sink.Write(bytes, 1)) << "stays failed";

  CBlockByteSink full(block.data(), 6);
  EXPECT_TRUE(full.Write(bytes, 4));
  EXPECT_TRUE(full.Write(bytes, 2));
  EXPECT_FALSE(full.Write(bytes, 1));
  EXPECT_EQ(full.Size(), 6u);
  EXPECT_EQ(block, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 0xEE, 0xEE})) << "nothing past the capacity";
}

}  // namespace
