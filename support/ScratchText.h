// A process-wide ring of zero-filled scratch blocks for short-lived texts,
// never freed: a block stays intact until later requests have used up the
// rest of the ring and it starts again from its beginning, so every user
// copies what it keeps. Safe to call from several threads at once.
#pragma once
#include <cstdint>
#include "platform/win32/Win32.h"

// Bytes in the ring.
const uint32_t kScratchRingSize = 131072;
// Blocks start at multiples of this, so that any text or structure placed in
// one is aligned; sizes are rounded up to it.
const uint32_t kScratchAlignment = 8;

// A zero-filled block of `size` bytes, or null when the request cannot fit
// the ring at all (size of kScratchRingSize - kScratchAlignment or more).
void *ScratchAlloc(uint32_t size);

// A zero-terminated UTF-16 copy of an ANSI text, in the ring. A text whose
// conversion fails, or whose copy could not fit the ring, gives an empty
// text; a null text gives an empty text too. The conversion fills at most
// the units of the copy and the last one is always the terminator.
WCHAR *NarrowToWide(const char *text);

// The result of DeleteFileA (non-zero when the file was removed).
BOOL DeleteFileByName(const char *path);

// For tests: the first byte of the ring, and a restart as at module load
// (cursor at the start, the whole ring zero-filled).
const uint8_t *ScratchRingStart();
void ScratchRingRestart();
