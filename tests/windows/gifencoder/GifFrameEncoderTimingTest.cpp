// The frame encoder's times: each frame is held until the next one and
// goes out lasting until that one starts, whatever stop the upstream
// stamped; the last one to its own stop; none under two hundredths.
#include <tuple>
#include <vector>

#include "tests/windows/gifencoder/EncoderTestSupport.h"

namespace {

const int kWidth = 16, kHeight = 12;
const LONG kFrameBytes = kWidth * kHeight * 4;
const REFERENCE_TIME k24Fps = 416667;
const REFERENCE_TIME kStamped = 400000;  // how long some splitters stamp a 24 fps frame

CMediaType Rgb32(LONG width, LONG height) {
  return VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, width, -height, k24Fps);
}

// Frames that differ from each other.
Pixels Picture(int k) {
  return WithRectangle(TestPicture(kWidth, kHeight, 1), kWidth, k % 12, 2, k % 12 + 3, 5, 0xFF000000 + k);
}

class GifFrameEncoderTiming : public EncoderChainTest {
 protected:
  void SetUp() override {
    EncoderChainTest::SetUp();
    Connect(Rgb32(kWidth, kHeight), kFrameBytes);
    ASSERT_EQ(Pause(), S_OK);
  }

  // Start, stop and the file's own delay of every frame out.
  typedef std::tuple<REFERENCE_TIME, REFERENCE_TIME, int> Shown;
  std::vector<Shown> Shows() const {
    std::vector<Shown> shows;
    for (const ReceivedSample &frame : Frames()) {
      EXPECT_TRUE(frame.timed);
      shows.emplace_back(frame.start, frame.stop, ReadGifFrame(frame.bytes).delay);
    }
    return shows;
  }
};

TEST_F(GifFrameEncoderTiming, AFrameLastsUntilTheNextStartsAndTheLastToItsOwnStop) {
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Send(Picture(k), k * k24Fps, k * k24Fps + kStamped), S_OK);
  EXPECT_EQ(Frames().size(), 2u) << "the third is held";
  ASSERT_EQ(End(), S_OK);
  const std::vector<Shown> expected = {
      {0, k24Fps, 4}, {k24Fps, 2 * k24Fps, 4}, {2 * k24Fps, 2 * k24Fps + kStamped, 4}};
  EXPECT_EQ(Shows(), expected);
}

// A start without a stop: the last frame lasts the format's frame time.
TEST_F(GifFrameEncoderTiming, ALastFrameWithoutAStopLastsTheFormatsFrameTime) {
  ASSERT_EQ(Send(Picture(0), 0, kStamped), S_OK);
  REFERENCE_TIME start = k24Fps;
  ASSERT_EQ(source_->Send(Picture(1).data(), kFrameBytes, &start, nullptr), S_OK);
  ASSERT_EQ(End(), S_OK);
  const std::vector<Shown> expected = {{0, k24Fps, 4}, {k24Fps, 2 * k24Fps, 4}};
  EXPECT_EQ(Shows(), expected);
}

// At 100 fps every other frame is left out, its format change still told;
// the frames that go out last two hundredths each and draw on each other.
TEST_F(GifFrameEncoderTiming, AboveFiftyFramesASecondFramesAreLeftOutAndTheirChangesKept) {
  const REFERENCE_TIME k100Fps = 100000;
  const CMediaType smaller = Rgb32(8, 6);
  for (int k = 0; k < 6; ++k) {
    const bool small = k >= 3;
    const Pixels picture = small ? TestPicture(8, 6, k) : Picture(k);
    ASSERT_EQ(Send(picture, k * k100Fps, (k + 1) * k100Fps, k == 3 ? &smaller : nullptr), S_OK) << k;
  }
  ASSERT_EQ(End(), S_OK);
  const std::vector<Shown> expected = {{0, 2 * k100Fps, 2}, {2 * k100Fps, 4 * k100Fps, 2},
                                       {4 * k100Fps, 6 * k100Fps, 2}};
  EXPECT_EQ(Shows(), expected);
  const std::vector<ReceivedSample> frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_FALSE(frames[1].carriesType);
  EXPECT_EQ(ReadGifFrame(frames[1].bytes).screenWidth, kWidth);
  ASSERT_TRUE(frames[2].carriesType) << "the frame that changed the size was left out";
  EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER *>(frames[2].type.Format())->bmiHeader.biWidth, 8);
  EXPECT_EQ(ReadGifFrame(frames[2].bytes).screenWidth, 8);
}

// A discontinuity ends the held frame at its own stop; so does a Stop,
// which drops it, and the next run starts afresh on its own clock.
TEST_F(GifFrameEncoderTiming, AGapEndsTheHeldFrameAtItsOwnStopAndStopDropsIt) {
  ASSERT_EQ(Send(Picture(0), 0, kStamped), S_OK);
  ASSERT_EQ(Send(Picture(1), 10 * k24Fps, 10 * k24Fps + kStamped, nullptr,
                 AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY),
            S_OK);
  ASSERT_EQ(Stop(), S_OK);
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(Picture(2), 3 * k24Fps, 3 * k24Fps + kStamped), S_OK);
  ASSERT_EQ(End(), S_OK);
  const std::vector<Shown> expected = {{0, kStamped, 4}, {3 * k24Fps, 3 * k24Fps + kStamped, 4}};
  EXPECT_EQ(Shows(), expected);
}

}  // namespace
