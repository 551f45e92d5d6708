/*
 * Decides as each frame arrives whether it replaces the held one or only prolongs it. Classify
 * changes nothing: the caller acts on its answer through Hold or LeaveOut, and must read the held
 * frame's end before Hold overwrites it. Delays and ticks share one origin, so rounding does not
 * add up.
 */
#include "gifencoder/FrameShowTimes.h"

#include <algorithm>
#include <cmath>

#include "gifmux/AnimatedGifWriter.h"

namespace {

const int64_t kUnitsPerHundredth = 100000;

}  // namespace

void CFrameShowTimes::SetMaxRate(const CFrameClock *cap) {
  capped_ = cap != nullptr;
  if (cap) cap_ = *cap;
  // A cap changed mid-hold applies from the held frame; otherwise Hold sets the tick.
  if (holding_) nextTick_ = TickAfter(CAnimatedGifWriter::HundredthsSince(origin_, heldStart_));
}

void CFrameShowTimes::StartStream() {
  hasOrigin_ = false;
  holding_ = false;
}

CFrameShowTimes::Arrival CFrameShowTimes::Classify(int64_t start, bool discontinuity) const {
  // Comes first because heldStart_ is stale after Release.
  if (!holding_) return Arrival::first;
  if (discontinuity || start < heldStart_) return Arrival::gap;
  if (HeldDelay(start) < kShortestDelay) return Arrival::leftOut;
  return capped_ && CAnimatedGifWriter::HundredthsSince(origin_, start) < nextTick_ ? Arrival::leftOut
                                                                                   : Arrival::follows;
}

void CFrameShowTimes::Hold(int64_t start, int64_t ownStop) {
  // Release leaves the origin alone, so gaps do not shift the ticks.
  if (!hasOrigin_) {
    origin_ = start;
    hasOrigin_ = true;
  }
  holding_ = true;
  heldStart_ = start;
  heldStop_ = ownStop;
  if (capped_) nextTick_ = TickAfter(CAnimatedGifWriter::HundredthsSince(origin_, start));
}

// An earlier stop never shortens the held frame.
void CFrameShowTimes::LeaveOut(int64_t ownStop) { heldStop_ = std::max(heldStop_, ownStop); }

void CFrameShowTimes::Release() { holding_ = false; }

// Held from 0 with stop 100000, the delay is 1, so the end becomes 200000.
int64_t CFrameShowTimes::HeldEnd() const {
  // Whole hundredths later rounds to exactly that many more.
  return HeldDelay(heldStop_) < kShortestDelay ? heldStart_ + kShortestDelay * kUnitsPerHundredth : heldStop_;
}

uint16_t CFrameShowTimes::HeldDelay(int64_t stop) const {
  return CAnimatedGifWriter::DelayHundredths(origin_, heldStart_, stop);
}

int64_t CFrameShowTimes::TickAfter(int64_t hundredths) const {
  auto tick = [&](int64_t k) { return CAnimatedGifWriter::HundredthsSince(0, cap_.Start(uint64_t(k))); };
  // From a tick or two before, found by the rate; then exactly.
  int64_t k = std::max<int64_t>(0, int64_t(std::floor(double(hundredths) * cap_.FramesPerSecond() / 100)) - 1);
  while (k > 0 && tick(k) > hundredths) --k;
  while (tick(k) <= hundredths) ++k;
  // Strictly later: at 25 frames a second, hundredth 4 gives 8.
  return tick(k);
}
