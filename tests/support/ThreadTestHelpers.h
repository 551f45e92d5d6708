// Small helpers of the lock and thread tests: a bounded poll, so that a
// broken primitive fails a test instead of hanging it.
#pragma once
#include "platform/win32/Win32.h"

// Polls `condition` every millisecond for up to `milliseconds`; true when it
// held in time.
template <typename Condition>
bool EventuallyTrue(Condition condition, DWORD milliseconds = 10000) {
  for (DWORD waited = 0; waited < milliseconds; ++waited) {
    if (condition()) return true;
    Sleep(1);
  }
  return condition();
}
