// Which frames of a clip to keep under a frame-rate cap: dropped evenly,
// the length kept. Frame i is kept when a tick of the cap's clock falls
// within its time, so a kept frame lasts until the next kept one starts.
#pragma once

#include <cstdint>

#include "support/FrameClock.h"

class CFrameRateCap {
 public:
  // Frames on the input clock, at most one a tick of cap (every frame is
  // kept when the cap is no lower than the input's rate).
  CFrameRateCap(const CFrameClock &input, const CFrameClock &cap);

  // Asked for frames 0, 1, 2 ... in order: whether frame i is kept.
  bool Keep(uint64_t frame);

 private:
  CFrameClock input, cap;
  uint64_t nextTick = 0;
};
