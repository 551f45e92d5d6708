// A re-entrant lock around one Win32 critical section: the thread that holds
// it may take it again, and it is free after as many Unlock as Lock calls.
#pragma once
#include "platform/win32/Win32.h"

class CCriticalSection {
 public:
  CCriticalSection();
  virtual ~CCriticalSection();
  CCriticalSection(const CCriticalSection &) = delete;
  CCriticalSection &operator=(const CCriticalSection &) = delete;

  // Waits as long as another thread holds the lock. Always true.
  bool Lock();
  // Always true.
  bool Unlock();

 private:
  CRITICAL_SECTION section_;
};
