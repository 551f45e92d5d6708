// Runs the virtual ExecuteSelf on an operating-system thread of its own and
// tells through IsRunning whether it is still at work. Nothing stops the work
// from outside: ExecuteSelf watches whatever cancel flag its owner offers.
// The owner destroys the object only after IsRunning has turned false, or
// on the worker's own thread.
#pragma once
#include <atomic>
#include "platform/win32/Win32.h"

class CWorkerThread {
 public:
  // What Start returns when no thread could be started.
  static constexpr DWORD kStartFailed = 0xFFFFFFFFu;

  CWorkerThread();
  // On another thread: waits for the thread to end (it is past ExecuteSelf:
  // the owner destroys the object only after IsRunning has turned false)
  // and closes its handle; does not stop or signal it. On the worker's own
  // thread (an owner torn down by the work it does): lets go of the thread,
  // as LetGoOfCurrentThread.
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

  // Whether the caller is the thread of the current start, which can never
  // wait for itself to end.
  bool IsCurrentThread() const;

  // From ExecuteSelf, or anything it calls, on the worker's own thread: the
  // work is over and the rest of this thread never touches the object, so
  // its owner may destroy or restart it at once (IsRunning is false from
  // here on, and nobody waits for the thread). The thread ends by itself
  // when ExecuteSelf returns, keeping the module loaded until then, and its
  // handle is released now. Nothing on any other thread.
  void LetGoOfCurrentThread();

 private:
  // How the thread ends, on its own stack: the object may be gone by then.
  struct ThreadEnd {
    bool letGo = false;
    HMODULE module = nullptr;  // held until the thread has ended
  };

  static DWORD WINAPI ThreadEntry(LPVOID self);
  void CloseThreadHandle();

  HANDLE thread_;
  // Read by any thread asking IsCurrentThread while the worker lets go.
  std::atomic<DWORD> threadId_;
  void *argument_;
  std::atomic<bool> running_;
  ThreadEnd *end_;  // the running thread's, used on that thread only
};
