/*
 * Describes uncompressed 32-bit video and makes matching pixel data. For the same width and
 * height, SolidFrame's byte count equals the sample size that VideoType records, so a frame fills
 * one sample exactly.
 */
#include "tests/windows/common/VideoTypes.h"

#include <cstring>

CMediaType VideoType(const GUID &subtype, const GUID &formatType, LONG width, LONG height,
                     REFERENCE_TIME frameDuration) {
  CMediaType type;
  type.SetType(MEDIATYPE_Video);
  type.SetSubtype(subtype);
  type.SetFormatType(formatType);
  BITMAPINFOHEADER *header = nullptr;
  // The two blocks keep their bitmap header at different offsets, so each branch finds it and the
  // code below serves both.
  if (formatType == FORMAT_VideoInfo2) {
    auto *info = reinterpret_cast<VIDEOINFOHEADER2 *>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    info->AvgTimePerFrame = frameDuration;
    header = &info->bmiHeader;
  } else {
    auto *info = reinterpret_cast<VIDEOINFOHEADER *>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    info->AvgTimePerFrame = frameDuration;
    header = &info->bmiHeader;
  }
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 32;
  // The sign only tells the row order: 4 by -2 pixels gives 32 bytes, while biHeight keeps -2.
  header->biSizeImage = static_cast<DWORD>(width * (height < 0 ? -height : height) * 4);
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = header->biSizeImage;
  return type;
}

CMediaType Rgb32Type(LONG width, LONG height, REFERENCE_TIME frameDuration) {
  return VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, width, height, frameDuration);
}

std::vector<uint8_t> SolidFrame(int width, int height, uint32_t bgra) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
  // The value is stored low byte first, so 0xFF102030 becomes the bytes 30 20 10 FF.
  for (size_t i = 0; i < frame.size(); i += 4) std::memcpy(&frame[i], &bgra, 4);
  return frame;
}
