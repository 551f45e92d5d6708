// A frame limit below the format's (what the export fuzzer uses to fill
// files quickly): frames and holds past it are refused as at the format's
// own limit, the file still finishes, and a limit out of range is clamped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/quicktime/flc/FlcEncoder.h"
#include "support/MemoryByteSink.h"

namespace {

uint16_t FramesInHeader(const std::vector<uint8_t> &file) { return uint16_t(file.at(6) | file.at(7) << 8); }

TEST(FlcEncoder, FramesPastTheFrameLimitAreRefusedAndTheFileStillFinishes) {
  struct Case {
    uint32_t limit;
    uint32_t frames;  // what the file holds
  } cases[] = {{0, 1}, {1, 1}, {3, 3}, {0xFFFF, 0xFFFF}, {100000, 0xFFFF}};
  RgbPalette palette;
  const std::vector<uint8_t> first(16, 1), second(16, 2);
  for (const Case &c : cases) {
    CMemoryByteSink sink;
    CFlcEncoder encoder(sink);
    encoder.SetFrameLimit(c.limit);
    ASSERT_EQ(encoder.Start(4, 4), FlcStatus::ok);
    ASSERT_EQ(encoder.AddPicture(first.data(), palette), FlcStatus::ok);
    while (encoder.AddHold() == FlcStatus::ok) {
    }
    EXPECT_EQ(encoder.FrameCount(), c.frames) << c.limit;
    EXPECT_EQ(encoder.AddHold(), FlcStatus::full) << c.limit;
    EXPECT_EQ(encoder.AddPicture(second.data(), palette), FlcStatus::full) << c.limit;
    ASSERT_EQ(encoder.Finish(palette, 40), FlcStatus::ok) << c.limit;
    EXPECT_EQ(FramesInHeader(sink.bytes), c.frames) << c.limit;
  }
}

}  // namespace
