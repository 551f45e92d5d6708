// Coding a mapped frame apart from its mapping, as gifenc does: a frame
// coded after the next one was mapped gives the file EncodeFrame writes.
#include "gifencoder/GifImageCoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "gifencoder/GifFrameEncoder.h"
#include "support/MemoryByteSink.h"

namespace {

// 640x480 (the coder's parts side by side), a gradient that shifts and a
// box that moves: whole first frame, then changes of a few sizes.
std::vector<uint8_t> Frame(int number) {
  constexpr int kWidth = 640, kHeight = 480;
  std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t *p = &bgra[(size_t(y) * kWidth + x) * 4];
      const bool box = x >= 40 * number && x < 40 * number + 100 && y >= 30 && y < 200;
      p[0] = uint8_t(box ? 250 : x + number * (y > 240 ? 7 : 0));
      p[1] = uint8_t(box ? 20 : y);
      p[2] = uint8_t((x ^ y) & 0xF0);
      p[3] = 0xFF;
    }
  return bgra;
}

TEST(GifImageCoder, AFrameCodedAfterTheNextIsMappedIsTheFileEncodeFrameWrites) {
  constexpr int kFrames = 5;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(Frame(i));
  GifFrameSettings settings;
  settings.quality = 75;
  settings.sharedColorTable = true;

  CGifFrameEncoder direct;
  direct.SetSettings(settings);
  std::vector<std::vector<uint8_t>> expected;
  for (const std::vector<uint8_t> &frame : frames) {
    CMemoryByteSink sink;
    ASSERT_EQ(direct.EncodeFrame(frame.data(), 640 * 4, 640, 480, sink, 4), GifFrameStatus::ok);
    expected.push_back(sink.bytes);
  }

  CGifFrameEncoder mapper;
  mapper.SetSettings(settings);
  CBandWorkers coderThreads;
  CGifImageCoder coder;
  CMappedGifFrame mapped[2];
  for (int i = 0; i <= kFrames; ++i) {
    if (i < kFrames) {
      ASSERT_EQ(mapper.MapFrame(frames[i].data(), 640 * 4, 640, 480, mapped[i % 2], 4), GifFrameStatus::ok);
    }
    if (i == 0) continue;
    CMemoryByteSink sink;
    ASSERT_EQ(coder.Write(mapped[(i - 1) % 2], coderThreads, sink), GifFrameStatus::ok);
    EXPECT_EQ(sink.bytes, expected[i - 1]) << "frame " << i - 1;
  }
}

}  // namespace
