#include "gifencoder/FrameShowTimes.h"

#include "gifmux/AnimatedGifWriter.h"

namespace {

const int64_t kUnitsPerHundredth = 100000;

}  // namespace

void CFrameShowTimes::StartStream() {
  hasOrigin_ = false;
  holding_ = false;
}

CFrameShowTimes::Arrival CFrameShowTimes::Classify(int64_t start, bool discontinuity) const {
  if (!holding_) return Arrival::first;
  if (discontinuity || start < heldStart_) return Arrival::gap;
  return HeldDelay(start) < kShortestDelay ? Arrival::tooSoon : Arrival::follows;
}

void CFrameShowTimes::Hold(int64_t start, int64_t ownStop) {
  if (!hasOrigin_) {
    origin_ = start;
    hasOrigin_ = true;
  }
  holding_ = true;
  heldStart_ = start;
  heldStop_ = ownStop;
}

void CFrameShowTimes::Release() { holding_ = false; }

int64_t CFrameShowTimes::HeldEnd() const {
  // Whole hundredths later rounds to exactly that many more.
  return HeldDelay(heldStop_) < kShortestDelay ? heldStart_ + kShortestDelay * kUnitsPerHundredth : heldStop_;
}

uint16_t CFrameShowTimes::HeldDelay(int64_t stop) const {
  return CAnimatedGifWriter::DelayHundredths(origin_, heldStart_, stop);
}
