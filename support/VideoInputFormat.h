// The picture a video media type's format block describes, as the filters
// with video inputs read it.
#pragma once

#include <cstdint>

#include "platform/dshow/MediaTypes.h"
#include "support/VideoFormatCode.h"

struct VideoInputFormat {
  uint16_t width = 0;
  uint16_t height = 0;
  bool topDown = true;
  // 0.0 when the type gives no average frame duration: the samples' own
  // times then decide each frame's length.
  double frameRate = 0.0;
  // The average frame duration as the type gives it, in 100 ns units.
  REFERENCE_TIME frameDuration = 0;
  VideoFormatCode formatCode = 0;
};

// From a FORMAT_VideoInfo or FORMAT_VideoInfo2 block that is long enough for
// its header. False for any other type, and for a width or height that is 0
// or does not fit 16 bits (rather than cut it to a different size).
bool ReadVideoInputFormat(const AM_MEDIA_TYPE &type, VideoInputFormat *format);
