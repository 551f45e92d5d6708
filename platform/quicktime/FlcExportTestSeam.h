// Test seam of the FLC movie exporter, for tests that run exports by the
// thousand (the export fuzzer): a frame limit below the format's 65535, so
// that an export that fills its file writes a few hundred frames rather
// than tens of thousands. The product never sets it; the format's own limit
// has tests of its own.
#pragma once

#include <cstdint>

// From the next export on, files hold at most `frames` frames (clamped to
// 1 to the format's limit, which is the default).
void LimitFlcExportFrames(uint32_t frames);
