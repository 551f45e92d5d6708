// The object behind a native HANDLE: a signalled state that threads can wait
// for, shared between its handle and (for a thread) the running thread, and
// freed when the last of them lets go.
#pragma once
#include <atomic>
#include <pthread.h>
#include "platform/win32/native/Types.h"

namespace win32native {

class Waitable {
 public:
  enum Kind { kEvent, kThread };

  Waitable(Kind kind, bool autoReset, bool signalled);
  virtual ~Waitable();
  Waitable(const Waitable &) = delete;
  Waitable &operator=(const Waitable &) = delete;

  Kind GetKind() const { return kind_; }
  void Signal();
  void Reset();
  // True when signalled within the time (INFINITE waits for ever).
  bool Wait(DWORD milliseconds);

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // The object behind a handle, or null (and ERROR_INVALID_HANDLE) for null.
  static Waitable *FromHandle(HANDLE handle);

 private:
  const Kind kind_;
  const bool autoReset_;
  bool signalled_;
  pthread_mutex_t mutex_;
  pthread_cond_t changed_;
  std::atomic<int> refs_;
};

}  // namespace win32native
