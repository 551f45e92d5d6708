// The system's numbering of uncompressed video formats and the sizes derived
// from it: 100..107 RGB, 200..210 YUV, 0 for a format outside the table.
#pragma once
#include <cstdint>

#include "platform/dshow/MediaTypes.h"

typedef int32_t VideoFormatCode;

// 0 unless the major type is video and the subtype one of the table's.
VideoFormatCode FormatCodeFromMediaType(const AM_MEDIA_TYPE &type);

// Bytes of one picture row. 0 when the row does not fit a signed 16-bit
// number (4-byte formats from 8192 pixels on): callers refuse 0.
int16_t RowBytes(VideoFormatCode code, uint16_t width);

// 1, 2, 3 or 4.
int BytesPerPixel(VideoFormatCode code);

// Frames per second for an average frame duration in 100 ns units, to two
// decimal places. 0.0 ("no rate") for a duration <= 0.
double FramesPerSecond(REFERENCE_TIME duration);
