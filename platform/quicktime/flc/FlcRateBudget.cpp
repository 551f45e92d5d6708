/*
 * Limits each frame by the savings and recent frame sizes that Record keeps up to date.
 */
#include "platform/quicktime/flc/FlcRateBudget.h"

#include <algorithm>
#include <cmath>

CFlcRateBudget::CFlcRateBudget(uint32_t bytesPerSecond, uint32_t speedMs)
    : window(std::max(1, int(std::lround(1000.0 / std::max<uint32_t>(speedMs, 1))))),
      windowBytes(uint64_t(bytesPerSecond) * uint64_t(window) * std::max<uint32_t>(speedMs, 1) / 1000),
      share(windowBytes / uint64_t(window)),
      recent(size_t(window - 1), 0) {}

uint64_t CFlcRateBudget::NextFrameLimit() const { return std::min(Left(), share + saved); }

bool CFlcRateBudget::Saturated() const { return share + saved >= windowBytes; }

void CFlcRateBudget::Record(uint64_t frameBytes) {
  // Capped so that share + saved never exceeds the window's bytes.
  saved = frameBytes >= share + saved ? 0 : std::min(share + saved - frameBytes, windowBytes - share);
  // A one-frame window has no ring, and the modulo would divide by zero.
  if (recent.empty()) return;
  // A smaller frame wraps the difference, but the unsigned sum still comes out right.
  recentBytes += frameBytes - recent[next];
  recent[next] = frameBytes;
  next = (next + 1) % recent.size();
}
