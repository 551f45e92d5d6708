// The LZW coder's own contract; its codes are decoded by Pillow, giflib
// and a browser through gifenc's checks.
#include "gifencoder/LzwEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A GIF LZW decoder as every viewer has one: the code width grows when the
// next free code reaches it, a clear code empties the table. Empty when the
// codes are not a valid stream.
std::vector<uint8_t> Decode(const ByteBuffer &payload, int minCodeSize) {
  const int clearCode = 1 << minCodeSize, endCode = clearCode + 1;
  std::vector<int> prefix(4096, -1);
  std::vector<uint8_t> suffix(4096), out;
  for (int i = 0; i < clearCode; ++i) suffix[i] = uint8_t(i);
  auto expand = [&](int code) {
    std::vector<uint8_t> s;
    for (; code >= 0; code = prefix[code]) s.push_back(suffix[code]);
    std::reverse(s.begin(), s.end());
    return s;
  };
  uint64_t bit = 0;
  int width = minCodeSize + 1, next = endCode + 1, previous = -1;
  while (bit + width <= uint64_t(payload.Size()) * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= (payload.Data()[bit / 8] >> (bit % 8) & 1) << i;
    if (code == clearCode) {
      width = minCodeSize + 1;
      next = endCode + 1;
      previous = -1;
      continue;
    }
    if (code == endCode) return out;
    std::vector<uint8_t> string;
    if (code < next && (code < clearCode || code > endCode)) {
      string = expand(code);
    } else if (code == next && previous >= 0) {
      string = expand(previous);
      string.push_back(string[0]);
    } else {
      return {};
    }
    out.insert(out.end(), string.begin(), string.end());
    if (previous >= 0 && next < 4096) {
      prefix[next] = previous;
      suffix[next] = string[0];
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    previous = code;
  }
  return {};  // no end code
}

std::vector<uint8_t> Noise(size_t count, int bits, uint32_t state) {
  std::vector<uint8_t> indices(count);
  for (uint8_t &index : indices) index = uint8_t((state = state * 1103515245u + 12345u) >> (32 - bits));
  return indices;
}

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

TEST(LzwEncoder, DecodesToItsIndices) {
  CLzwEncoder encoder;
  ByteBuffer payload;
  for (int bits : {2, 5, 8}) {
    const std::vector<uint8_t> indices = Noise(20000, bits, 7);
    ASSERT_TRUE(encoder.Encode(indices.data(), indices.size(), std::max(bits, 2), payload));
    EXPECT_EQ(Decode(payload, std::max(bits, 2)), indices) << bits;
  }
}

// Parts coded apart and joined read as one image, wherever the cut falls:
// every code width at the end of a part, tables full and not.
TEST(LzwEncoder, JoinedPartsDecodeAsOneImage) {
  CLzwEncoder first, second;
  CLzwEncoder::Part parts[3];
  ByteBuffer payload;
  for (int bits : {2, 8}) {
    const std::vector<uint8_t> indices = Noise(9000, bits, 3);
    for (size_t cut = 1; cut < indices.size(); cut += 1 + cut / 16) {
      ASSERT_TRUE(first.EncodePart(indices.data(), cut, bits, parts[0]));
      ASSERT_TRUE(second.EncodePart(indices.data() + cut, indices.size() - cut, bits, parts[1]));
      ASSERT_TRUE(CLzwEncoder::JoinParts(parts, 2, bits, payload));
      ASSERT_EQ(Decode(payload, bits), indices) << bits << " bits, cut at " << cut;
    }
    ASSERT_TRUE(first.EncodePart(indices.data(), 1, bits, parts[0]));
    ASSERT_TRUE(second.EncodePart(indices.data() + 1, 1, bits, parts[1]));
    ASSERT_TRUE(first.EncodePart(indices.data() + 2, indices.size() - 2, bits, parts[2]));
    ASSERT_TRUE(CLzwEncoder::JoinParts(parts, 3, bits, payload));
    EXPECT_EQ(Decode(payload, bits), indices) << bits << " bits, parts of one index";
  }
}

}  // namespace
