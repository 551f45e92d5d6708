// The waits of an export, in milliseconds. The defaults are the product's;
// tests and tools pass shorter ones.
#pragma once
#include <cstdint>
#include "platform/win32/Win32.h"

struct CExportTimings {
  // A data request waits for a frame in slices of this length ...
  DWORD waitSlice = 150;
  // ... for up to this long before it ends the track.
  DWORD requestTimeOut = 40000;
  // A producer that finds more than one buffer queued waits this long for a
  // request to take one, at most this many times, and then queues
  // regardless.
  DWORD backPressureSleep = 50;
  int32_t backPressureTries = 4;
  // Close sleeps this long, then polls the worker at this interval.
  DWORD closeFirstSleep = 250;
  DWORD closePoll = 50;
  // With prefill, the worker waits for this many queued buffers per source,
  // polling at this interval at most this many times.
  int32_t prefillBuffers = 8;
  DWORD prefillPoll = 100;
  int32_t prefillPolls = 40;
};
