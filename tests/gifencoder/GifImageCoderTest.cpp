// Coding a mapped frame apart from its mapping, as gifenc does: a frame
// coded after the next one was mapped gives the file EncodeFrame writes,
// also when the frame before is read where its caller keeps it.
#include "gifencoder/GifImageCoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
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

// A frame kept where it lies is read there until the next one is mapped,
// and no longer; a frame handed over for the call alone is copied. Each
// frame is scribbled over as soon as the encoder may no longer read it (a
// refused frame's call ends that too): the files are those of frames left
// alone.
TEST(GifImageCoder, FramesAreReadOnlyWhileTheirCallerKeepsThem) {
  constexpr int kFrames = 5, kRefusedBefore = 3;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(Frame(i));
  CGifFrameEncoder direct;
  std::vector<std::vector<uint8_t>> expected;
  for (int i = 0; i < kFrames; ++i) {
    CMemoryByteSink sink;
    if (i == kRefusedBefore) {
      ASSERT_EQ(direct.EncodeFrame(nullptr, 640 * 4, 640, 480, sink), GifFrameStatus::badFrame);
    }
    ASSERT_EQ(direct.EncodeFrame(frames[size_t(i)].data(), 640 * 4, 640, 480, sink, 4), GifFrameStatus::ok);
    expected.push_back(sink.bytes);
  }

  for (GifSourceLife life : {GifSourceLife::call, GifSourceLife::untilNextFrame}) {
    std::vector<std::vector<uint8_t>> handed = frames;
    auto scribble = [&](int frame) {
      if (frame >= 0) std::fill(handed[size_t(frame)].begin(), handed[size_t(frame)].end(), uint8_t(0x5A));
    };
    CGifFrameEncoder mapper;
    CBandWorkers coderThreads;
    CGifImageCoder coder;
    CMappedGifFrame mapped;
    int readable = -1;  // the frame the encoder may still read
    for (int i = 0; i < kFrames; ++i) {
      if (i == kRefusedBefore) {
        ASSERT_EQ(mapper.MapFrame(nullptr, 640 * 4, 640, 480, mapped), GifFrameStatus::badFrame);
        scribble(std::exchange(readable, -1));
      }
      ASSERT_EQ(mapper.MapFrame(handed[size_t(i)].data(), 640 * 4, 640, 480, mapped, 4, life), GifFrameStatus::ok);
      scribble(std::exchange(readable, life == GifSourceLife::untilNextFrame ? i : -1));
      if (life == GifSourceLife::call) scribble(i);
      CMemoryByteSink sink;
      ASSERT_EQ(coder.Write(mapped, coderThreads, sink), GifFrameStatus::ok);
      EXPECT_EQ(sink.bytes, expected[size_t(i)])
          << "frame " << i << (life == GifSourceLife::call ? ", copied" : ", kept where it lies");
    }
  }
}

}  // namespace
