// Holds a CCriticalSection for the length of one block.
#pragma once
#include "support/CriticalSection.h"

class CScopedLock {
 public:
  // Takes the lock when doLock is true; the destructor releases only what
  // the constructor took.
  CScopedLock(CCriticalSection *section, bool doLock) : section_(section), locked_(doLock) {
    if (locked_) section_->Lock();
  }
  virtual ~CScopedLock() {
    if (locked_) section_->Unlock();
  }
  CScopedLock(const CScopedLock &) = delete;
  CScopedLock &operator=(const CScopedLock &) = delete;

 private:
  CCriticalSection *section_;
  bool locked_;
};
