/*
 * Checks how video media types become numeric format codes, and what row size, pixel size and
 * frame rate are derived from codes and durations. TypeOf and Fourcc build the inputs. The tables
 * include values just outside each range, where the result is 0 instead of an error.
 */
#include "support/VideoFormatCode.h"

#include <gtest/gtest.h>

namespace {

AM_MEDIA_TYPE TypeOf(const GUID &major, const GUID &subtype) {
  AM_MEDIA_TYPE t{};
  t.majortype = major;
  t.subtype = subtype;
  return t;
}

// Borrows the other fields of the YUY2 subtype and replaces Data1 with the four characters, the
// first in the lowest byte: "YUY2" gives 0x32595559. Going through uint8_t keeps a negative char
// from spreading its sign bits.
GUID Fourcc(const char *c) {
  GUID g = MEDIASUBTYPE_YUY2;
  g.Data1 = uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
            uint32_t(uint8_t(c[3])) << 24;
  return g;
}

TEST(VideoFormatCode, MapsVideoSubtypesToCodes) {
  struct Case {
    GUID subtype;
    VideoFormatCode code;
  } cases[] = {
      {MEDIASUBTYPE_RGB8, 100},    {MEDIASUBTYPE_RGB555, 101}, {MEDIASUBTYPE_RGB565, 102},
      {MEDIASUBTYPE_RGB24, 103},   {MEDIASUBTYPE_ARGB32, 106}, {MEDIASUBTYPE_RGB32, 107},
      {MEDIASUBTYPE_RGB32_D3D_DX7_RT, 107},
      {Fourcc("AYUV"), 200},       {Fourcc("UYVY"), 201},      {Fourcc("Y411"), 202},
      {Fourcc("Y211"), 203},       {MEDIASUBTYPE_YUY2, 204},   {Fourcc("YVYU"), 205},
      {Fourcc("IF09"), 206},       {MEDIASUBTYPE_YV12, 208},   {Fourcc("YVU9"), 209},
      {Fourcc("I420"), 210},       {MEDIASUBTYPE_IYUV, 210},
      // Outside the table: a compressed FOURCC, a near miss, no subtype.
      {Fourcc("MJPG"), 0},         {Fourcc("yuy2"), 0},        {GUID_NULL, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatCodeFromMediaType(TypeOf(MEDIATYPE_Video, c.subtype)), c.code)
        << std::hex << c.subtype.Data1;
}

// Both subtypes have a code under the video major type, so the 0 here comes from the major type
// alone.
TEST(VideoFormatCode, NonVideoMajorTypesYieldZero) {
  for (const GUID &major : {MEDIATYPE_Audio, MEDIATYPE_Stream, GUID_NULL}) {
    EXPECT_EQ(FormatCodeFromMediaType(TypeOf(major, MEDIASUBTYPE_RGB32)), 0);
    EXPECT_EQ(FormatCodeFromMediaType(TypeOf(major, MEDIASUBTYPE_YUY2)), 0);
  }
}

// Rows of code 103 are rounded up to a multiple of 4: 5 pixels take 15 bytes, stored as 16. At
// 10922 pixels, 32766 rounds to 32768, which exceeds int16_t, and the result is 0. Row and pixel
// sizes need not agree: code 204 has 14 bytes for 7 pixels, yet reports 4 bytes per pixel.
TEST(VideoFormatCode, RowAndPixelSizes) {
  struct Case {
    VideoFormatCode code;
    uint16_t width;
    int16_t rowBytes;
    int bytesPerPixel;
  } cases[] = {
      {100, 7, 7, 1},        {101, 7, 14, 2},       {102, 7, 14, 2},      {103, 1, 4, 3},
      {103, 4, 12, 3},       {103, 5, 16, 3},       {106, 7, 28, 4},      {107, 7, 28, 4},
      {200, 7, 28, 4},       {201, 7, 14, 4},       {202, 7, 28, 4},      {203, 7, 28, 4},
      {204, 7, 14, 4},       {205, 7, 14, 4},       {206, 7, 28, 4},      {208, 7, 28, 4},
      {209, 7, 28, 4},       {210, 7, 14, 4},       {0, 7, 28, 4},
      // The widest rows that fit 16 bits, and the first that do not.
      {107, 8191, 32764, 4}, {107, 8192, 0, 4},     {0, 65535, 0, 4},     {100, 32767, 32767, 1},
      {100, 32768, 0, 1},    {103, 10921, 32764, 3}, {103, 10922, 0, 3}, {204, 16384, 0, 4},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(RowBytes(c.code, c.width), c.rowBytes) << c.code << " x " << c.width;
    EXPECT_EQ(BytesPerPixel(c.code), c.bytesPerPixel) << c.code;
  }
}

// Durations are in units of 100 ns: 10000000 / 417083 is about 23.976, which becomes 23.98. Zero
// and negative durations give 0.0.
TEST(VideoFormatCode, FramesPerSecondRoundsToHundredths) {
  struct Case {
    REFERENCE_TIME duration;
    double fps;
  } cases[] = {
      {400000, 25.0}, {333667, 29.97}, {666667, 15.0}, {417083, 23.98}, {10000000, 1.0},
      {1, 10000000.0}, {0, 0.0}, {-400000, 0.0},
  };
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(FramesPerSecond(c.duration), c.fps) << c.duration;
}

} // namespace
