// The bytes of a media sample that a filter may read.
#pragma once

#include <algorithm>

#include "platform/dshow/base/DirectShow.h"

// The sample's actual data length, never more than its buffer holds (or
// below 0), whatever length the upstream claims.
inline LONG ReadableLength(IMediaSample *sample) {
  return std::clamp<LONG>(sample->GetActualDataLength(), 0, std::max<LONG>(sample->GetSize(), 0));
}
