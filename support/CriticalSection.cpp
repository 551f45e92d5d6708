/*
 * Wraps a Windows critical section: the owning thread may lock again, and each Lock needs its own
 * Unlock.
 */
#include "support/CriticalSection.h"

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&section_); }

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&section_); }

bool CCriticalSection::Lock() {
  EnterCriticalSection(&section_);
  return true;
}

bool CCriticalSection::Unlock() {
  LeaveCriticalSection(&section_);
  return true;
}
