#include "support/WorkerThread.h"

namespace {

// A thread that its owner let go runs on in this module's code after the
// module's last object may be gone, and a host may unload the module once
// that is so: the thread holds the module until it has ended.
HMODULE HoldThisModule() {
#ifdef _WIN32
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&HoldThisModule),
                         &module)) {
    return module;
  }
#endif
  return nullptr;
}

DWORD EndThreadReleasing(HMODULE module) {
#ifdef _WIN32
  if (module) FreeLibraryAndExitThread(module, 0);
#else
  (void)module;
#endif
  return 0;
}

}  // namespace

CWorkerThread::CWorkerThread()
    : thread_(nullptr), threadId_(0), argument_(nullptr), running_(false), end_(nullptr) {}

CWorkerThread::~CWorkerThread() {
  if (IsCurrentThread()) {
    LetGoOfCurrentThread();
    return;
  }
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
  DWORD threadId = 0;
  thread_ = CreateThread(nullptr, 0, &CWorkerThread::ThreadEntry, this, CREATE_SUSPENDED, &threadId);
  if (!thread_) {
    running_.store(false, std::memory_order_release);
    return kStartFailed;
  }
  threadId_.store(threadId);
  const DWORD previousCount = ResumeThread(thread_);
  if (previousCount == kStartFailed) {
    // The thread never runs: closing its handle is all that can be done.
    CloseThreadHandle();
    running_.store(false, std::memory_order_release);
  }
  return previousCount;
}

bool CWorkerThread::IsCurrentThread() const {
  const DWORD id = threadId_.load();
  return id != 0 && id == GetCurrentThreadId();
}

void CWorkerThread::LetGoOfCurrentThread() {
  if (!IsCurrentThread()) return;
  end_->letGo = true;
  end_->module = HoldThisModule();
  CloseThreadHandle();
  // The last touch of the object on this thread.
  running_.store(false, std::memory_order_release);
}

DWORD WINAPI CWorkerThread::ThreadEntry(LPVOID self) {
  CWorkerThread *worker = static_cast<CWorkerThread *>(self);
  ThreadEnd end;
  worker->end_ = &end;
  worker->ExecuteSelf(worker->argument_);
  if (end.letGo) return EndThreadReleasing(end.module);
  // The last touch of the object: the owner may delete it once it sees false.
  worker->running_.store(false, std::memory_order_release);
  return 0;
}

void CWorkerThread::CloseThreadHandle() {
  if (thread_) CloseHandle(thread_);
  thread_ = nullptr;
  threadId_.store(0);
}
