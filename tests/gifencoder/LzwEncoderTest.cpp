// The LZW coder's own contract; its codes are decoded by Pillow, giflib
// and a browser through gifenc's checks.
#include "gifencoder/LzwEncoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Payload(const ByteBuffer &buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

TEST(LzwEncoder, TakesTheCodeSizesOfGif) {
  CLzwEncoder encoder;
  const uint8_t indices[] = {0, 1, 1, 0};
  ByteBuffer payload;
  for (int size : {1, 9, 0, -1}) EXPECT_FALSE(encoder.Encode(indices, 4, size, payload)) << size;
  for (int size = 2; size <= 8; ++size) EXPECT_TRUE(encoder.Encode(indices, 4, size, payload)) << size;
}

// Each image starts from an empty table, whatever the one before left.
TEST(LzwEncoder, EveryImageStandsAlone) {
  // Random indices below 4: every short string of them is in the table
  // when the coder stops, long before the table is full.
  std::vector<uint8_t> noise(3000);
  uint32_t state = 1;
  for (uint8_t &index : noise) index = uint8_t((state = state * 1103515245u + 12345u) >> 30);
  const std::vector<uint8_t> small = {3, 3, 3, 1, 2, 3, 3, 3, 3};
  CLzwEncoder fresh, used;
  ByteBuffer first, again, filler;
  ASSERT_TRUE(fresh.Encode(small.data(), small.size(), 2, first));
  ASSERT_TRUE(used.Encode(noise.data(), noise.size(), 2, filler));
  ASSERT_TRUE(used.Encode(small.data(), small.size(), 2, again));
  EXPECT_EQ(Payload(first), Payload(again));
}

}  // namespace
