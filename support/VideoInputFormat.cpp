/*
 * Finds the bitmap header inside either kind of format block, checks the picture size and then
 * fills the caller's structure. The format code is worked out first because the row direction
 * depends on it.
 */
#include "support/VideoInputFormat.h"

#include <cstdlib>

namespace {

const BITMAPINFOHEADER *BitmapHeader(const AM_MEDIA_TYPE &type, REFERENCE_TIME *frameDuration) {
  if (!type.pbFormat) return nullptr;
  // The block's length is checked before the cast, so a short block is never read as a full
  // header.
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto *info = reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
    *frameDuration = info->AvgTimePerFrame;
    return &info->bmiHeader;
  }
  if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto *info = reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat);
    *frameDuration = info->AvgTimePerFrame;
    return &info->bmiHeader;
  }
  return nullptr;
}

bool IsRgbCode(VideoFormatCode code) { return code >= 100 && code <= 107; }

}  // namespace

bool ReadVideoInputFormat(const AM_MEDIA_TYPE &type, VideoInputFormat *format) {
  REFERENCE_TIME frameDuration = 0;
  const BITMAPINFOHEADER *header = BitmapHeader(type, &frameDuration);
  if (!header) return false;
  const int64_t width = header->biWidth;
  // Widened to 64 bits first, because the absolute value of the lowest 32-bit height does not fit
  // 32 bits.
  const int64_t height = std::llabs(static_cast<int64_t>(header->biHeight));
  if (width <= 0 || width > UINT16_MAX || height == 0 || height > UINT16_MAX) return false;
  // Nothing is written before this point, so a false result leaves the caller's structure as it
  // was.
  format->width = static_cast<uint16_t>(width);
  format->height = static_cast<uint16_t>(height);
  format->formatCode = FormatCodeFromMediaType(type);
  // RGB rows are bottom-up unless the height is negative; YUV rows are
  // always top-down.
  format->topDown = IsRgbCode(format->formatCode) ? header->biHeight < 0 : true;
  format->frameRate = FramesPerSecond(frameDuration);
  format->frameDuration = frameDuration;
  return true;
}
