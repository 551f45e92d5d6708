#include "support/ScratchText.h"

#include <atomic>
#include <cstring>

namespace {

// Static storage is zero before any code of the module runs and the cursor is
// constant-initialised, so even a request made during static initialisation
// finds the ring ready.
alignas(kScratchAlignment) uint8_t ring[kScratchRingSize];
std::atomic<uint32_t> cursor{0};

}  // namespace

void *ScratchAlloc(uint32_t size) {
  if (size >= kScratchRingSize - kScratchAlignment) return nullptr;
  const uint32_t rounded = (size + kScratchAlignment - 1) & ~(kScratchAlignment - 1);
  // The block is claimed by moving the cursor atomically, so that threads
  // that ask at the same time get blocks of their own. It is served at the
  // cursor only when it ends strictly before the end of the ring; otherwise
  // the ring starts again from its beginning.
  uint32_t observed = cursor.load(std::memory_order_relaxed);
  uint32_t start;
  do {
    start = observed + rounded < kScratchRingSize ? observed : 0;
  } while (!cursor.compare_exchange_weak(observed, start + rounded, std::memory_order_relaxed));
  std::memset(ring + start, 0, size);
  return ring + start;
}

WCHAR *NarrowToWide(const char *text) {
  // Every ANSI byte gives at most one UTF-16 unit, so length + 1 units hold
  // the copy and its terminator.
  size_t units = text ? std::strlen(text) + 1 : 1;
  if (units * sizeof(WCHAR) >= kScratchRingSize - kScratchAlignment) text = nullptr, units = 1;
  WCHAR *wide = static_cast<WCHAR *>(ScratchAlloc(static_cast<uint32_t>(units * sizeof(WCHAR))));
  if (text && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, static_cast<int>(units)) == 0) wide[0] = 0;
  wide[units - 1] = 0;
  return wide;
}

BOOL DeleteFileByName(const char *path) {
  if (!path) return FALSE;
  return DeleteFileA(path);
}

const uint8_t *ScratchRingStart() { return ring; }

void ScratchRingRestart() {
  std::memset(ring, 0, sizeof ring);
  cursor.store(0);
}
