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

// A manual-reset event of the Win32 seam, closed when it goes (only once no
// thread can still set it).
class CTestEvent {
 public:
  CTestEvent() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CTestEvent() { CloseHandle(handle_); }
  CTestEvent(const CTestEvent &) = delete;
  CTestEvent &operator=(const CTestEvent &) = delete;

  void Set() { SetEvent(handle_); }
  // True when it was set within the time.
  bool WaitFor(DWORD milliseconds) { return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0; }
 private:
  HANDLE handle_;
};

// Lets a test wait for the end of a thread it did not start: the thread
// calls WatchCurrentThread, any thread may then wait.
class CThreadEnd {
 public:
  CThreadEnd() = default;
  ~CThreadEnd();
  CThreadEnd(const CThreadEnd &) = delete;
  CThreadEnd &operator=(const CThreadEnd &) = delete;

  // On the thread to watch, once.
  void WatchCurrentThread();
  // True when the thread was watched and has ended within the time (twice
  // the time at most).
  bool WaitFor(DWORD milliseconds);

 private:
  CTestEvent watched_;
#ifdef _WIN32
  // The thread's own handle: its end, whatever the runtime's thread-exit
  // work does with thread-local objects meanwhile.
  HANDLE thread_ = nullptr;
#else
  CTestEvent ended_;  // set by a thread-local object's destructor
#endif
};

inline CThreadEnd::~CThreadEnd() {
#ifdef _WIN32
  if (thread_) CloseHandle(thread_);
#endif
}

inline void CThreadEnd::WatchCurrentThread() {
#ifdef _WIN32
  thread_ = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
#else
  struct CAtExit {
    CTestEvent *ended = nullptr;
    ~CAtExit() {
      if (ended) ended->Set();
    }
  };
  static thread_local CAtExit atExit;
  atExit.ended = &ended_;
#endif
  watched_.Set();
}

inline bool CThreadEnd::WaitFor(DWORD milliseconds) {
  if (!watched_.WaitFor(milliseconds)) return false;
#ifdef _WIN32
  return thread_ && WaitForSingleObject(thread_, milliseconds) == WAIT_OBJECT_0;
#else
  return ended_.WaitFor(milliseconds);
#endif
}
