// The data rate's parts: the budget's window arithmetic, and frames that
// the encoder leaves out when they take more than a limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/quicktime/flc/FlcEncoder.h"
#include "platform/quicktime/flc/FlcRateBudget.h"
#include "support/MemoryByteSink.h"

namespace {

TEST(FlcRateBudget, AWindowIsASecondOfFramesAndTheRatesBytesForIt) {
  struct Case {
    uint32_t speedMs;
    int window;
    uint64_t bytes;  // at 100000 bytes a second
  } cases[] = {{40, 25, 100000}, {33, 30, 99000}, {100, 10, 100000}, {2000, 1, 200000}, {700, 1, 70000}};
  for (const Case &c : cases) {
    CFlcRateBudget budget(100000, c.speedMs);
    EXPECT_EQ(budget.WindowFrames(), c.window) << c.speedMs;
    EXPECT_EQ(budget.WindowBytes(), c.bytes) << c.speedMs;
  }
}

TEST(FlcRateBudget, TheNextFrameGetsItsShareAndWhatFramesBeforeLeftWithinTheWindow) {
  CFlcRateBudget budget(25000, 40);  // 25 frames, 1000 bytes a frame
  EXPECT_EQ(budget.NextFrameLimit(), 1000u);
  EXPECT_FALSE(budget.Saturated());
  budget.Record(16);  // a held picture saves nearly all of its share
  budget.Record(400);
  EXPECT_EQ(budget.NextFrameLimit(), 1000u + 984 + 600);
  budget.Record(2584);
  EXPECT_EQ(budget.NextFrameLimit(), 1000u) << "what was saved is spent";
  for (int i = 0; i < 21; ++i) budget.Record(1000);
  EXPECT_EQ(budget.NextFrameLimit(), 25000u - 16 - 400 - 2584 - 21 * 1000) << "the window's last frame";
  budget.Record(1000);
  EXPECT_EQ(budget.NextFrameLimit(), 16u) << "the 16 bytes that left the window are all it leaves";
  for (int i = 0; i < 100; ++i) budget.Record(16);
  EXPECT_EQ(budget.NextFrameLimit(), 25000u - 24 * 16) << "saving stops at the window";
  EXPECT_TRUE(budget.Saturated());
  // What a long hold saved is one window's worth, not the sum of its
  // shares: a large picture spends most of it, and a dozen holds (984
  // bytes each) fill it again.
  budget.Record(12000);
  EXPECT_FALSE(budget.Saturated()) << "13000 saved after the spree";
  EXPECT_EQ(budget.NextFrameLimit(), 25000u - 23 * 16 - 12000);
  for (int i = 0; i < 11; ++i) budget.Record(16);
  EXPECT_FALSE(budget.Saturated()) << "1000 + 13000 + 11 * 984 < 25000";
  budget.Record(16);
  EXPECT_TRUE(budget.Saturated());
}

std::vector<uint8_t> Noise(size_t pixels, uint32_t seed) {
  std::vector<uint8_t> picture(pixels);
  for (uint8_t &index : picture) index = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  return picture;
}

TEST(FlcEncoder, AFrameOverItsLimitIsLeftOutAndChangesNothing) {
  const int width = 32, height = 16;
  const size_t pixels = size_t(width) * height;
  RgbPalette palette;
  std::vector<uint8_t> first(pixels, 3), busy = Noise(pixels, 1), small = first;
  small[40] = small[41] = 9;

  // The encoder that is refused a frame writes, afterwards, exactly what
  // one that never saw it writes.
  CMemoryByteSink refusedSink, plainSink;
  CFlcEncoder refused(refusedSink), plain(plainSink);
  for (CFlcEncoder *encoder : {&refused, &plain}) {
    ASSERT_EQ(encoder->Start(width, height), FlcStatus::ok);
    ASSERT_EQ(encoder->AddPicture(first.data(), palette), FlcStatus::ok);
  }
  const uint64_t size = refused.Size();
  bool added = true;
  for (uint64_t limit : {uint64_t(0), uint64_t(16), uint64_t(pixels / 2)}) {
    EXPECT_EQ(refused.AddPictureWithin(busy.data(), limit, &added), FlcStatus::ok);
    EXPECT_FALSE(added) << limit;
  }
  EXPECT_EQ(refused.Size(), size);
  EXPECT_EQ(refused.FrameCount(), 1u);

  // An unchanged picture is an empty frame of 16 bytes; a small change fits
  // a small limit.
  EXPECT_EQ(refused.AddPictureWithin(first.data(), 16, &added), FlcStatus::ok);
  EXPECT_TRUE(added);
  EXPECT_EQ(refused.LastFrameSize(), 16u);
  EXPECT_EQ(plain.AddPicture(first.data(), palette), FlcStatus::ok);
  EXPECT_EQ(refused.AddPictureWithin(small.data(), 64, &added), FlcStatus::ok);
  EXPECT_TRUE(added);
  EXPECT_LE(refused.LastFrameSize(), 64u);
  EXPECT_EQ(plain.AddPicture(small.data(), palette), FlcStatus::ok);
  EXPECT_EQ(refused.AddPictureWithin(busy.data(), pixels * 2, &added), FlcStatus::ok);
  EXPECT_TRUE(added);
  EXPECT_EQ(plain.AddPicture(busy.data(), palette), FlcStatus::ok);
  ASSERT_EQ(refused.Finish(palette, 40), FlcStatus::ok);
  ASSERT_EQ(plain.Finish(palette, 40), FlcStatus::ok);
  EXPECT_EQ(refusedSink.bytes, plainSink.bytes);
}

}  // namespace
