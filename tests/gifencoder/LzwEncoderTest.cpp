// The LZW coder's own contract, its codes read back by the tests' own
// decoder; Pillow, giflib and a browser decode them through gifenc's checks.
#include "gifencoder/LzwEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "tests/gifencoder/LzwTestDecoder.h"

namespace {

std::vector<uint8_t> Payload(const ByteBuffer &buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

// Random indices below 2^minCodeSize.
std::vector<uint8_t> Noise(size_t count, int minCodeSize, uint32_t state) {
  std::vector<uint8_t> indices(count);
  for (uint8_t &index : indices) index = uint8_t((state = state * 1103515245u + 12345u) >> (32 - minCodeSize));
  return indices;
}

// Runs of random indices below 2^minCodeSize, of lengths around those where
// a coder that takes a run in one step may stop one short or go one far.
std::vector<uint8_t> Runs(size_t count, int minCodeSize, uint32_t state) {
  static const size_t kLengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 64, 65, 300, 3000};
  std::vector<uint8_t> indices;
  while (indices.size() < count) {
    state = state * 1103515245u + 12345u;
    const size_t length = kLengths[(state >> 8) % (sizeof kLengths / sizeof kLengths[0])];
    indices.insert(indices.end(), std::min(length, count - indices.size()), uint8_t(state >> (32 - minCodeSize)));
  }
  return indices;
}

// The plain coder, a map lookup an index: what any coder must write.
std::vector<uint8_t> PlainLzw(const std::vector<uint8_t> &indices, int minCodeSize) {
  const int clear = 1 << minCodeSize;
  std::vector<uint8_t> bytes;
  uint64_t buffer = 0;
  int filled = 0, width = minCodeSize + 1, next = clear + 2;
  auto put = [&](int code) {
    buffer |= uint64_t(code) << filled;
    for (filled += width; filled >= 8; filled -= 8, buffer >>= 8) bytes.push_back(uint8_t(buffer));
  };
  std::map<std::pair<int, int>, int> strings;
  put(clear);
  int prefix = -1;
  for (uint8_t index : indices) {
    if (prefix < 0) {
      prefix = index;
      continue;
    }
    const auto known = strings.find({prefix, index});
    if (known != strings.end()) {
      prefix = known->second;
      continue;
    }
    put(prefix);
    strings[{prefix, index}] = next;
    if (next == 1 << width && width < 12) ++width;
    if (next++ == 4095) {
      put(clear);
      strings.clear();
      width = minCodeSize + 1;
      next = clear + 2;
    }
    prefix = index;
  }
  if (prefix >= 0) {
    put(prefix);
    if (next == 1 << width && width < 12) ++width;
  }
  put(clear + 1);
  if (filled > 0) bytes.push_back(uint8_t(buffer));
  return bytes;
}

// Runs long and short, through clears and every code width, code as the
// plain coder does: the shortcuts that take them change no code.
TEST(LzwEncoder, RunsCodeAsThePlainCoderCodesThem) {
  CLzwEncoder encoder;
  ByteBuffer payload;
  for (int bits : {2, 8}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const std::vector<uint8_t> indices = Runs(200000, bits, seed);
      ASSERT_TRUE(encoder.Encode(indices.data(), indices.size(), bits, payload));
      ASSERT_TRUE(Payload(payload) == PlainLzw(indices, bits)) << bits << " bits, seed " << seed;
    }
  }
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
  const std::vector<uint8_t> noise = Noise(3000, 2, 1);
  const std::vector<uint8_t> small = {3, 3, 3, 1, 2, 3, 3, 3, 3};
  CLzwEncoder fresh, used;
  ByteBuffer first, again, filler;
  ASSERT_TRUE(fresh.Encode(small.data(), small.size(), 2, first));
  ASSERT_TRUE(used.Encode(noise.data(), noise.size(), 2, filler));
  ASSERT_TRUE(used.Encode(small.data(), small.size(), 2, again));
  EXPECT_EQ(Payload(first), Payload(again));
}

// Every length that ends the data next to a change of code width or a
// clear, where a coder that grows the width a code early or late, or
// writes the clear at the wrong width, writes codes a decoder reads wrongly.
TEST(LzwEncoder, RoundTripsAcrossEveryCodeWidthAndTheClear) {
  struct Case {
    int minCodeSize;
    size_t count;  // enough for two clears
  } cases[] = {{2, 60000}, {4, 30000}, {8, 12000}};
  CLzwEncoder encoder;
  ByteBuffer payload;
  for (const Case &c : cases) {
    const std::vector<uint8_t> indices = Noise(c.count, c.minCodeSize, uint32_t(c.minCodeSize));
    ASSERT_TRUE(encoder.Encode(indices.data(), indices.size(), c.minCodeSize, payload));
    const LzwDecoded whole = LzwDecode(payload.Data(), payload.Size(), c.minCodeSize);
    ASSERT_TRUE(whole.ok) << c.minCodeSize;
    ASSERT_TRUE(whole.indices == indices) << c.minCodeSize;
    ASSERT_GE(whole.clears.size(), 3u) << "the first clear and two more; code size " << c.minCodeSize;
    for (size_t i = 1; i < whole.clears.size(); ++i) {
      const auto grown = std::count_if(whole.widthChanges.begin(), whole.widthChanges.end(), [&](size_t at) {
        return at > whole.clears[i - 1] && at <= whole.clears[i];
      });
      EXPECT_EQ(grown, 12 - (c.minCodeSize + 1)) << "up to 12 bits before clear " << i << ", code size "
                                                 << c.minCodeSize;
    }
    std::vector<size_t> ends = whole.widthChanges;
    ends.insert(ends.end(), whole.clears.begin() + 1, whole.clears.end());
    for (size_t at : ends) {
      for (size_t count = at < 3 ? 0 : at - 3; count <= at + 3; ++count) {
        ASSERT_TRUE(encoder.Encode(indices.data(), count, c.minCodeSize, payload));
        const LzwDecoded part = LzwDecode(payload.Data(), payload.Size(), c.minCodeSize);
        const std::vector<uint8_t> expected(indices.begin(), indices.begin() + std::ptrdiff_t(count));
        EXPECT_TRUE(part.ok && part.indices == expected) << "code size " << c.minCodeSize << ", " << count
                                                         << " indices";
      }
    }
  }
  // Empty and one-index images: the clear and end codes alone, or with one code.
  for (size_t count : {size_t(0), size_t(1)}) {
    const uint8_t index = 3;
    ASSERT_TRUE(encoder.Encode(&index, count, 2, payload));
    const LzwDecoded small = LzwDecode(payload.Data(), payload.Size(), 2);
    EXPECT_TRUE(small.ok && small.indices.size() == count) << count;
  }
}


// Parts coded apart and joined read as one image, wherever the cut falls:
// every code width at the end of a part, tables full and not.
TEST(LzwEncoder, JoinedPartsDecodeAsOneImage) {
  CLzwEncoder first, second;
  CLzwEncoder::Part parts[3];
  ByteBuffer payload;
  auto decodes = [&](const std::vector<uint8_t> &indices, int bits) {
    const LzwDecoded decoded = LzwDecode(payload.Data(), payload.Size(), bits);
    return decoded.ok && decoded.indices == indices;
  };
  for (int bits : {2, 8}) {
    const std::vector<uint8_t> indices = Noise(9000, bits, 3);
    for (size_t cut = 1; cut < indices.size(); cut += 1 + cut / 16) {
      ASSERT_TRUE(first.EncodePart(indices.data(), cut, 1, 0, bits, parts[0]));
      ASSERT_TRUE(second.EncodePart(indices.data() + cut, indices.size() - cut, 1, 0, bits, parts[1]));
      ASSERT_TRUE(CLzwEncoder::JoinParts(parts, 2, bits, payload));
      ASSERT_TRUE(decodes(indices, bits)) << bits << " bits, cut at " << cut;
    }
    ASSERT_TRUE(first.EncodePart(indices.data(), 1, 1, 0, bits, parts[0]));
    ASSERT_TRUE(second.EncodePart(indices.data() + 1, 1, 1, 0, bits, parts[1]));
    ASSERT_TRUE(first.EncodePart(indices.data() + 2, indices.size() - 2, 1, 0, bits, parts[2]));
    ASSERT_TRUE(CLzwEncoder::JoinParts(parts, 3, bits, payload));
    EXPECT_TRUE(decodes(indices, bits)) << bits << " bits, parts of one index";
  }
}

TEST(LzwEncoder, APartOfRowsInALargerPictureCodesAsThoseRowsInARow) {
  constexpr size_t kStride = 37, kLeft = 5, kTop = 3, kWidth = 23, kRows = 11;
  for (int bits : {2, 8}) {
    for (const std::vector<uint8_t> &picture : {Noise(kStride * 20, bits, 5), Runs(kStride * 20, bits, 5)}) {
      std::vector<uint8_t> rows;
      for (size_t y = kTop; y < kTop + kRows; ++y)
        rows.insert(rows.end(), picture.begin() + y * kStride + kLeft, picture.begin() + y * kStride + kLeft + kWidth);
      CLzwEncoder encoder;
      CLzwEncoder::Part inPlace, apart;
      ASSERT_TRUE(encoder.EncodePart(picture.data() + kTop * kStride + kLeft, kWidth, kRows, kStride, bits, inPlace));
      ASSERT_TRUE(encoder.EncodePart(rows.data(), rows.size(), 1, 0, bits, apart));
      EXPECT_EQ(inPlace.bits, apart.bits) << bits << " bits";
      EXPECT_EQ(inPlace.endBits, apart.endBits) << bits << " bits";
      EXPECT_EQ(std::vector<uint8_t>(inPlace.codes.Data(), inPlace.codes.Data() + inPlace.codes.Size()),
                std::vector<uint8_t>(apart.codes.Data(), apart.codes.Data() + apart.codes.Size()))
          << bits << " bits";
    }
  }
}

}  // namespace
