/*
 * Recognises a video format by comparing its subtype GUID with an RGB table and then a FOURCC
 * table. The resulting code selects the row and pixel sizes. The frame rate is worked out
 * separately, from the duration alone.
 */
#include "support/VideoFormatCode.h"

#include <cstring>

namespace {

// A FOURCC subtype: the characters little-endian in Data1, then the tail
// shared by every FOURCC subtype.
GUID FourccSubtype(const char (&chars)[5]) {
  GUID g = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  // The casts to uint8_t stop a negative char from spreading its sign into the higher bytes.
  // "YUY2" gives 0x32595559.
  g.Data1 = static_cast<uint32_t>(static_cast<uint8_t>(chars[0])) |
            static_cast<uint32_t>(static_cast<uint8_t>(chars[1])) << 8 |
            static_cast<uint32_t>(static_cast<uint8_t>(chars[2])) << 16 |
            static_cast<uint32_t>(static_cast<uint8_t>(chars[3])) << 24;
  return g;
}

bool SameGuid(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

VideoFormatCode RgbCode(const GUID &subtype) {
  struct Entry {
    const GUID *subtype;
    VideoFormatCode code;
  };
  // Two subtypes share code 107, so a code cannot always be turned back into one subtype.
  static const Entry table[] = {
      {&MEDIASUBTYPE_RGB8, 100},   {&MEDIASUBTYPE_RGB555, 101}, {&MEDIASUBTYPE_RGB565, 102},
      {&MEDIASUBTYPE_RGB24, 103},  {&MEDIASUBTYPE_ARGB32, 106}, {&MEDIASUBTYPE_RGB32, 107},
      {&MEDIASUBTYPE_RGB32_D3D_DX7_RT, 107},
  };
  for (const Entry &e : table)
    if (SameGuid(subtype, *e.subtype))
      return e.code;
  return 0;
}

VideoFormatCode YuvCode(const GUID &subtype) {
  struct Entry {
    char fourcc[5];
    VideoFormatCode code;
  };
  static const Entry table[] = {
      {"AYUV", 200}, {"UYVY", 201}, {"Y411", 202}, {"Y211", 203}, {"YUY2", 204}, {"YVYU", 205},
      {"IF09", 206}, {"YV12", 208}, {"YVU9", 209}, {"I420", 210}, {"IYUV", 210},
  };
  for (const Entry &e : table)
    if (SameGuid(subtype, FourccSubtype(e.fourcc)))
      return e.code;
  return 0;
}

} // namespace

VideoFormatCode FormatCodeFromMediaType(const AM_MEDIA_TYPE &type) {
  if (!SameGuid(type.majortype, MEDIATYPE_Video))
    return 0;
  VideoFormatCode code = RgbCode(type.subtype);
  // 0 means "not in this table", which is why no entry may use it as its code.
  return code ? code : YuvCode(type.subtype);
}

int16_t RowBytes(VideoFormatCode code, uint16_t width) {
  int32_t bytes;
  switch (code) {
  case 100:
    bytes = width;
    break;
  case 101:
  case 102:
  case 201:
  case 204:
  case 205:
  case 210:
    bytes = 2 * width;
    break;
  case 103:
    // Rounds up to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
    bytes = (3 * width + 3) & ~3;
    break;
  default:
    bytes = 4 * width;
    break;
  }
  // The sum is made in 32 bits so that the limit can be tested before narrowing. At 2 bytes a
  // pixel, width 16383 gives 32766 and fits, while 16384 gives 0.
  return bytes > INT16_MAX ? 0 : static_cast<int16_t>(bytes);
}

int BytesPerPixel(VideoFormatCode code) {
  switch (code) {
  case 100:
    return 1;
  case 101:
  case 102:
    return 2;
  case 103:
    return 3;
  default:
    return 4;
  }
}

double FramesPerSecond(REFERENCE_TIME duration) {
  // A zero or negative duration has no rate; the division would give an
  // infinite or meaningless quotient.
  if (duration <= 0)
    return 0.0;
  // Counts hundredths of a frame per second, so that adding 0.5 and truncating rounds to two
  // decimals: 333667 gives about 2997, hence 29.97.
  double hundredths = 1e9 / static_cast<double>(duration);
  return static_cast<double>(static_cast<int64_t>(hundredths + 0.5)) * 0.01;
}
