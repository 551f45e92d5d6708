#include "platform/quicktime/flc/FlcRateBudget.h"

#include <algorithm>
#include <cmath>

CFlcRateBudget::CFlcRateBudget(uint32_t bytesPerSecond, uint32_t speedMs)
    : window(std::max(1, int(std::lround(1000.0 / std::max<uint32_t>(speedMs, 1))))),
      windowBytes(uint64_t(bytesPerSecond) * uint64_t(window) * std::max<uint32_t>(speedMs, 1) / 1000),
      share(windowBytes / uint64_t(window)),
      recent(size_t(window - 1), 0) {}

uint64_t CFlcRateBudget::NextFrameLimit() const {
  uint64_t left = windowBytes > recentBytes ? windowBytes - recentBytes : 0;
  return std::min(left, kBurst * share);
}

void CFlcRateBudget::Record(uint64_t frameBytes) {
  if (recent.empty()) return;
  recentBytes += frameBytes - recent[next];
  recent[next] = frameBytes;
  next = (next + 1) % recent.size();
}
