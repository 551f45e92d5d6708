/*
 * Runs Win32-style threads on detached pthreads. CreateThread makes a reference-counted
 * NativeThread whose pointer serves as the handle, and Launch starts its Run, which waits on an
 * inner event while the thread is suspended, calls the routine and then signals the object for
 * those waiting on the handle. Identifiers come from one atomic counter, which also serves threads
 * that were not made here.
 */
#include "platform/win32/native/Threads.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>
#include <new>
#include "platform/win32/native/Errors.h"
#include "platform/win32/native/FaultInjection.h"
#include "platform/win32/native/Waitable.h"

namespace win32native {

namespace {

std::atomic<int> failingThreadCreations{0};
std::atomic<DWORD> lastThreadId{0};
thread_local DWORD currentThreadId = 0;

bool TakeInjectedFailure() {
  int pending = failingThreadCreations.load();
  // A failed exchange reloads pending, so two callers cannot use up the same failure: with 1 left,
  // one gets true and the other sees 0.
  while (pending > 0)
    if (failingThreadCreations.compare_exchange_weak(pending, pending - 1)) return true;
  return false;
}

// A thread is waitable (signalled once it has ended). The running thread
// holds a reference of its own, so the handle may be closed at any time.
class NativeThread : public Waitable {
 public:
  NativeThread(LPTHREAD_START_ROUTINE routine, LPVOID parameter, bool suspended)
      : Waitable(kThread, false, false),
        id_(++lastThreadId),
        routine_(routine),
        parameter_(parameter),
        suspendCount_(suspended ? 1 : 0),
        resumed_(kEvent, false, !suspended) {}

  bool Launch() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The new thread's reference is taken before the thread exists, since it may run to its end
    // and release it before pthread_create returns here.
    AddRef();
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, &NativeThread::Run, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) Release();
    return error == 0;
  }

  DWORD Id() const { return id_; }

  DWORD Resume() {
    DWORD count = suspendCount_.load();
    while (count > 0 && !suspendCount_.compare_exchange_weak(count, count - 1)) {
    }
    // count holds the value before the decrement, so only the step from 1 to 0 lets Run go on. A
    // further call finds 0, changes nothing and returns 0.
    if (count == 1) resumed_.Signal();
    return count;
  }

 private:
  static void *Run(void *self) {
    NativeThread *thread = static_cast<NativeThread *>(self);
    thread->resumed_.Wait(INFINITE);
    currentThreadId = thread->id_;
    thread->routine_(thread->parameter_);
    // Signal comes first, as Release may free the object when the handle is already closed.
    thread->Signal();
    thread->Release();
    return nullptr;
  }

  const DWORD id_;
  LPTHREAD_START_ROUTINE routine_;
  LPVOID parameter_;
  std::atomic<DWORD> suspendCount_;
  Waitable resumed_;
};

}  // namespace

void FailThreadCreations(int count) { failingThreadCreations.store(count); }

}  // namespace win32native

using win32native::NativeThread;
using win32native::Waitable;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
  if (!routine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (win32native::TakeInjectedFailure()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  NativeThread *thread = new (std::nothrow) NativeThread(routine, parameter, (flags & CREATE_SUSPENDED) != 0);
  if (!thread || !thread->Launch()) {
    // After a failed Launch no thread refers to the object, so it is deleted directly; when the
    // allocation failed, the pointer is null and delete does nothing.
    delete thread;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = thread->Id();
  return static_cast<Waitable *>(thread);
}

DWORD ResumeThread(HANDLE handle) {
  Waitable *object = Waitable::FromHandle(handle);
  if (!object || object->GetKind() != Waitable::kThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  return static_cast<NativeThread *>(object)->Resume();
}

DWORD GetCurrentThreadId() {
  if (win32native::currentThreadId == 0) win32native::currentThreadId = ++win32native::lastThreadId;
  return win32native::currentThreadId;
}

// Sleep(0) gives the processor to another ready thread, as on Windows,
// rather than taking a timer's round trip.
void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes 1 s and 500,000,000 ns. An interrupted nanosleep writes back the time left, so
  // the loop sleeps the rest and not the whole again.
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
