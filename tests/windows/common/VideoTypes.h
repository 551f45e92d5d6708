// Video media types and frames for the tests of filters with video inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/base/MediaType.h"

// MEDIATYPE_Video of that subtype with a FORMAT_VideoInfo or
// FORMAT_VideoInfo2 block of 32 bits a pixel; a negative height is
// top-down.
CMediaType VideoType(const GUID &subtype, const GUID &formatType, LONG width, LONG height,
                     REFERENCE_TIME frameDuration);
// RGB32 with FORMAT_VideoInfo; a negative height is top-down.
CMediaType Rgb32Type(LONG width, LONG height, REFERENCE_TIME frameDuration = 400000);

// A frame of one BGRA colour.
std::vector<uint8_t> SolidFrame(int width, int height, uint32_t bgra);
