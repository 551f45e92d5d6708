// Runs the virtual ExecuteSelf on an operating-system thread of its own and
// tells through IsRunning whether it is still at work. Nothing stops the work
// from outside: ExecuteSelf watches whatever cancel flag its owner offers.
// The owner destroys the object only after IsRunning has turned false.
#pragma once
#include <atomic>
#include "platform/win32/Win32.h"

class CWorkerThread {
 public:
  // What Start returns when no thread could be started.
  static constexpr DWORD kStartFailed = 0xFFFFFFFFu;

  CWorkerThread();
  // Waits for the thread to end (it is past ExecuteSelf: the owner destroys
  // the object only after IsRunning has turned false) and closes its handle;
  // does not stop or signal it.
  virtual ~CWorkerThread();
  CWorkerThread(const CWorkerThread &) = delete;
  CWorkerThread &operator=(const CWorkerThread &) = delete;

  // The work, on the new thread, given the argument of Start. Its result is
  // not looked at. The base version does nothing.
  virtual bool ExecuteSelf(void *argument);

  // Starts ExecuteSelf(argument) on a new thread. IsRunning is true from
  // the moment Start begins. Returns the thread's previous suspend count, or
  // kStartFailed (with IsRunning false) when the thread cannot be created
  // or resumed, or when an earlier start is still running.
  DWORD Start(void *argument);

  // Loads with acquire order: an owner that sees false also sees everything
  // ExecuteSelf wrote.
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }

 private:
  static DWORD WINAPI ThreadEntry(LPVOID self);
  void CloseThreadHandle();

  HANDLE thread_;
  DWORD threadId_;
  void *argument_;
  std::atomic<bool> running_;
};
