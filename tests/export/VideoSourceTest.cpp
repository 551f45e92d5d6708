/*
 * Pushes samples into a video source and checks what it hands back when asked for data or export
 * properties. The format is set and the source started before the first Push; AnswerData then
 * fills params, which the tests compare with the sample's rows, times and description. The fixture
 * holds one source for most tests, while table tests that need a fresh state for each case build
 * their own.
 */
#include "qtexport/QuickTimeVideoExport2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "tests/export/ExportTestSupport.h"

namespace {

const VideoFormatCode kRgb32 = 107;

class VideoSource : public ::testing::Test {
 protected:
  VideoSource() : source(nullptr, exporter.Get(), ShortTimings()) {}

  // The format goes in before Start, and Register follows it. A failed ASSERT here leaves only
  // this helper, not the test that called it.
  void StartWith(uint16_t width, uint16_t height, bool topDown, double frameRate = 25) {
    source.SetFormat(width, height, topDown, frameRate, kRgb32);
    ASSERT_TRUE(source.Start());
    ASSERT_TRUE(source.Register());
  }

  static std::vector<uint8_t> Answered(const MovieExportGetDataParams &answer) {
    const uint8_t *data = reinterpret_cast<const uint8_t *>(answer.dataPtr);
    return std::vector<uint8_t>(data, data + answer.dataSize);
  }

  // Declared before source, whose constructor takes exporter.Get(): members are built in this
  // order and destroyed in reverse, so the exporter outlives the source.
  CFlcExporter exporter;
  CQuickTimeVideoExport2 source;
  MovieExportGetDataParams params = {};
};

TEST_F(VideoSource, HandsOverTopRowFirst) {
  struct Case {
    bool topDown;
    size_t extraBytes;  // past the picture, as a padded sample may carry
  } cases[] = {{true, 0}, {false, 0}, {true, 12}, {false, 12}};
  const uint32_t rowBytes = 3 * 4, rows = 4;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "topDown " << c.topDown << ", extra " << c.extraBytes);
    CQuickTimeVideoExport2 video(nullptr, exporter.Get(), ShortTimings());
    video.SetFormat(3, rows, c.topDown, 25, kRgb32);
    ASSERT_TRUE(video.Start());
    std::vector<uint8_t> sample = NumberedRows(rowBytes, rows);
    // The extra bytes follow the last row, so a bottom-up flip that counted back from the sample's
    // end instead of the picture's would start 12 bytes too late.
    sample.resize(sample.size() + c.extraBytes, 0xEE);
    ASSERT_TRUE(video.Push(sample.data(), static_cast<uint32_t>(sample.size()), 0, 0.04));
    ASSERT_EQ(video.AnswerData(&params), noErr);
    std::vector<uint8_t> expected;
    for (uint32_t r = 0; r < rows; ++r) {
      // With 4 rows, a bottom-up sample is expected in the order 3, 2, 1, 0, and a top-down one
      // unchanged.
      const uint32_t from = c.topDown ? r : rows - 1 - r;
      expected.insert(expected.end(), sample.begin() + from * rowBytes, sample.begin() + (from + 1) * rowBytes);
    }
    EXPECT_EQ(Answered(params), expected);
  }
}

TEST_F(VideoSource, AFullSizeBottomUpFrameArrivesWithItsLastRowFirst) {
  StartWith(320, 240, false);
  std::vector<uint8_t> sample = NumberedRows(1280, 240);
  ASSERT_TRUE(source.Push(sample.data(), static_cast<uint32_t>(sample.size()), 0, 0.04));
  ASSERT_EQ(source.AnswerData(&params), noErr);
  ASSERT_EQ(params.dataSize, 1280 * 240);
  EXPECT_EQ(std::memcmp(params.dataPtr, sample.data() + sample.size() - 1280, 1280), 0);
}

TEST_F(VideoSource, RefusesSamplesItCannotReadWhole) {
  struct Case {
    const char *what;
    uint16_t width, height;
    size_t length;
    // Each case breaks one condition only: the null sample still states its full 64 bytes, and the
    // 8192-pixel row has all its 32768 bytes, one more than a signed 16-bit number holds.
    bool nullData;
  } cases[] = {
      {"a byte short", 4, 4, 4 * 4 * 4 - 1, false},
      {"rows too wide for the row size", 8192, 1, 8192 * 4, false},
      {"no rows", 4, 0, 64, false},
      {"no data", 4, 4, 64, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (bool topDown : {true, false}) {
      CQuickTimeVideoExport2 video(nullptr, exporter.Get(), ShortTimings());
      video.SetFormat(c.width, c.height, topDown, 25, kRgb32);
      ASSERT_TRUE(video.Start());
      std::vector<uint8_t> sample(c.length);
      EXPECT_FALSE(video.Push(c.nullData ? nullptr : sample.data(), static_cast<uint32_t>(c.length), 0, 0.04));
      EXPECT_EQ(video.FilledCount(), 0);
      EXPECT_TRUE(video.IsActive());  // a refused sample does not end the track
    }
  }
}

TEST_F(VideoSource, TimesAreNinetyThousandthsAndASampleWithoutDurationLastsAFramePeriod) {
  // At 90000 units a second, 1.04 - 1.0 s gives 3600. Equal start and stop fall back on 90000 / 25
  // = 3600, or on 0 when there is no frame rate to divide by.
  struct Case {
    double start, stop, frameRate;
    TimeValue time, duration;
  } cases[] = {
      {1.0, 1.04, 25, 90000, 3600},
      {2.0, 2.0, 25, 180000, 3600},
      {2.0, 2.0, 0, 180000, 0},
      {1e9, 1e9, 25, INT32_MAX, 3600},  // beyond the 32-bit range: saturates
  };
  StartWith(2, 2, true);
  const std::vector<uint8_t> sample(2 * 2 * 4);
  for (const Case &c : cases) {
    // Changes the frame rate on a source that is already running. One push and one answer per case
    // keep each answer with its own rate.
    source.SetFormat(2, 2, true, c.frameRate, kRgb32);
    ASSERT_TRUE(source.Push(sample.data(), 16, c.start, c.stop));
    ASSERT_EQ(source.AnswerData(&params), noErr);
    EXPECT_EQ(params.actualTime, c.time);
    EXPECT_EQ(params.durationPerSample, c.duration);
    EXPECT_EQ(params.actualSampleCount, 1);
    EXPECT_EQ(params.descType, kVideoMediaType);
  }
}

TEST_F(VideoSource, DescribesTheFramesAsTopDownBgra) {
  StartWith(640, 480, false);
  const std::vector<uint8_t> sample(640 * 480 * 4);
  ASSERT_TRUE(source.Push(sample.data(), static_cast<uint32_t>(sample.size()), 0, 0.04));
  ASSERT_EQ(source.AnswerData(&params), noErr);
  ASSERT_EQ(params.desc, source.Description());
  ImageDescription description;
  ASSERT_EQ(GetHandleSize(params.desc), 86);
  // A handle points to a pointer, so one dereference gives the description's bytes.
  std::memcpy(&description, *params.desc, sizeof description);
  EXPECT_EQ(description.idSize, 86);
  EXPECT_EQ(description.cType, FourCC("BGRA"));
  EXPECT_EQ(description.width, 640);
  EXPECT_EQ(description.height, 480);
  EXPECT_EQ(description.dataSize, 640 * 4 * 480);
  EXPECT_EQ(description.depth, 32);
  EXPECT_EQ(description.clutID, -1);
  // 72 dots per inch in 16.16 fixed point: 72 is 0x48.
  EXPECT_EQ(description.hRes, 0x480000);
  EXPECT_EQ(description.spatialQuality, kCodecNormalQuality);
}

TEST_F(VideoSource, AnswersTheExportersQuestions) {
  StartWith(640, 480, true, 29.97);
  source.SetQuality(1023);
  source.SetDataRate(1000000);
  Fixed width = 0, height = 0;
  TimeScale scale = 0;
  EXPECT_EQ(source.AnswerProperty(kExportPropertyWidth, &width), noErr);
  EXPECT_EQ(source.AnswerProperty(kExportPropertyHeight, &height), noErr);
  EXPECT_EQ(source.AnswerProperty(kExportPropertyTimeScale, &scale), noErr);
  EXPECT_EQ(width, 640 << 16);
  EXPECT_EQ(height, 480 << 16);
  EXPECT_EQ(scale, 90000);

  SCTemporalSettings temporal = {};
  EXPECT_EQ(source.AnswerProperty(kTemporalSettingsType, &temporal), noErr);
  // 29.97 * 65536 is 1964113.92; the fraction is cut off, not rounded, which gives 0x1DF851.
  EXPECT_EQ(temporal.frameRate, 0x1DF851);
  EXPECT_EQ(temporal.temporalQuality, 1023u);
  SCSpatialSettings spatial = {};
  EXPECT_EQ(source.AnswerProperty(kSpatialSettingsType, &spatial), noErr);
  EXPECT_EQ(static_cast<CodecQ>(spatial.spatialQuality), 1023u);  // a packed field: copied, not bound
  SCDataRateSettings rate = {};
  EXPECT_EQ(source.AnswerProperty(kDataRateSettingsType, &rate), noErr);
  // The rate is set in bits and answered in bytes: 1000000 / 8. The frame duration below is in
  // whole milliseconds, 1000 / 29.97 = 33.4 cut to 33.
  EXPECT_EQ(rate.dataRate, 125000);
  EXPECT_EQ(rate.frameDuration, 33);
  EXPECT_EQ(rate.minSpatialQuality, 1023u);

  // The marker value shows that an unknown property leaves the caller's memory alone as well as
  // returning an error.
  int32_t untouched = 12345;
  EXPECT_EQ(source.AnswerProperty(FourCC("zzzz"), &untouched), paramErr);
  EXPECT_EQ(untouched, 12345);
}

TEST_F(VideoSource, WithoutAFrameRateTheFrameDurationIsZero) {
  StartWith(16, 16, true, 0);
  SCDataRateSettings rate = {};
  EXPECT_EQ(source.AnswerProperty(kDataRateSettingsType, &rate), noErr);
  EXPECT_EQ(rate.frameDuration, 0);
  SCTemporalSettings temporal = {};
  EXPECT_EQ(source.AnswerProperty(kTemporalSettingsType, &temporal), noErr);
  EXPECT_EQ(temporal.frameRate, 0);
}

}  // namespace
