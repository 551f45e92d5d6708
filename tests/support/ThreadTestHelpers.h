// Small helpers of the lock and thread tests: a bounded poll, so that a
// broken primitive fails a test instead of hanging it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// For a test that waits for a thread of the product: when the wait ran out,
// that thread is stuck for good (it waits for itself, or for a lock it
// holds), and neither the test nor the process could end cleanly. The
// failure is reported and the run ends here, so that a hang fails instead
// of holding the run up.
inline void EndTheRunIfStuck(bool finished, const char *what) {
  if (finished) return;
  ADD_FAILURE() << "waiting for " << what << " timed out: a thread is stuck";
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(3);
}
