#include "tools/gifenc/FrameRateCap.h"

CFrameRateCap::CFrameRateCap(const CFrameClock &inputClock, const CFrameClock &capClock)
    : input(inputClock), cap(capClock) {}

bool CFrameRateCap::Keep(uint64_t frame) {
  const int64_t end = input.Start(frame + 1);
  if (cap.Start(nextTick) >= end) return false;
  // Every tick before this frame's end is served by it.
  while (cap.Start(nextTick) < end) ++nextTick;
  return true;
}
