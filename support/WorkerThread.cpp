#include "support/WorkerThread.h"

CWorkerThread::CWorkerThread() : thread_(nullptr), threadId_(0), argument_(nullptr), running_(false) {}

CWorkerThread::~CWorkerThread() {
  // After the flag drops, the thread still runs the end of the entry
  // routine and the runtime's thread-exit work, in this module's code. A
  // host may unload the module once its last object is gone: the thread
  // must have ended by then. The owner destroys the object only once the
  // flag is down, so this wait is that short end.
  if (thread_) WaitForSingleObject(thread_, INFINITE);
  CloseThreadHandle();
}

bool CWorkerThread::ExecuteSelf(void *) { return true; }

DWORD CWorkerThread::Start(void *argument) {
  if (IsRunning()) return kStartFailed;
  CloseThreadHandle();
  argument_ = argument;
  running_.store(true, std::memory_order_release);
  // Created suspended so that the handle and identifier are stored before
  // ExecuteSelf begins.
  thread_ = CreateThread(nullptr, 0, &CWorkerThread::ThreadEntry, this, CREATE_SUSPENDED, &threadId_);
  if (!thread_) {
    threadId_ = 0;
    running_.store(false, std::memory_order_release);
    return kStartFailed;
  }
  const DWORD previousCount = ResumeThread(thread_);
  if (previousCount == kStartFailed) {
    // The thread never runs: closing its handle is all that can be done.
    CloseThreadHandle();
    running_.store(false, std::memory_order_release);
  }
  return previousCount;
}

DWORD WINAPI CWorkerThread::ThreadEntry(LPVOID self) {
  CWorkerThread *worker = static_cast<CWorkerThread *>(self);
  worker->ExecuteSelf(worker->argument_);
  // The last touch of the object: the owner may delete it once it sees false.
  worker->running_.store(false, std::memory_order_release);
  return 0;
}

void CWorkerThread::CloseThreadHandle() {
  if (thread_) CloseHandle(thread_);
  thread_ = nullptr;
  threadId_ = 0;
}
