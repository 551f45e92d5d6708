/*
 * Implements the waitable state behind handles with a mutex, a condition variable and a reference
 * count. Signal sets the flag under the mutex and wakes waiters; Wait sleeps until the flag is set
 * or a monotonic deadline passes, and clears it again for auto-reset objects. The count starts at
 * one for the creator, and the Release that drops the last reference deletes the object.
 */
#include "platform/win32/native/Waitable.h"

#include <cerrno>
#include <ctime>
#include "platform/win32/native/Errors.h"
#include "platform/win32/native/Handles.h"

namespace win32native {

namespace {

timespec DeadlineAfter(DWORD milliseconds) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  // One carry is enough, as both parts are below a second: 1500 ms added to 700000000 ns gives
  // 1200000000, which becomes one more second and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

}  // namespace

Waitable::Waitable(Kind kind, bool autoReset, bool signalled)
    : kind_(kind), autoReset_(autoReset), signalled_(signalled), refs_(1) {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Must be the clock DeadlineAfter reads; the default is the realtime clock, against which those
  // deadlines would be meaningless.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&changed_, &attributes);
  pthread_condattr_destroy(&attributes);
}

Waitable::~Waitable() {
  pthread_cond_destroy(&changed_);
  pthread_mutex_destroy(&mutex_);
}

void Waitable::Signal() {
  pthread_mutex_lock(&mutex_);
  signalled_ = true;
  // An auto-reset signal satisfies a single waiter, so waking one is enough; otherwise the flag
  // stays set and all may go.
  if (autoReset_)
    pthread_cond_signal(&changed_);
  else
    pthread_cond_broadcast(&changed_);
  pthread_mutex_unlock(&mutex_);
}

void Waitable::Reset() {
  pthread_mutex_lock(&mutex_);
  signalled_ = false;
  pthread_mutex_unlock(&mutex_);
}

bool Waitable::Wait(DWORD milliseconds) {
  const timespec deadline = DeadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);
  pthread_mutex_lock(&mutex_);
  bool timedOut = false;
  // Rechecks the flag because a condition wait can wake spuriously, or after another waiter has
  // consumed the signal.
  while (!signalled_ && !timedOut) {
    if (milliseconds == INFINITE)
      pthread_cond_wait(&changed_, &mutex_);
    else
      timedOut = pthread_cond_timedwait(&changed_, &mutex_, &deadline) == ETIMEDOUT;
  }
  // Read after the loop and still under the mutex, so a signal that arrives just as the time runs
  // out counts as success.
  const bool signalled = signalled_;
  if (signalled && autoReset_) signalled_ = false;
  pthread_mutex_unlock(&mutex_);
  return signalled;
}

void Waitable::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Waitable *Waitable::FromHandle(HANDLE handle) {
  if (!handle) SetLastError(ERROR_INVALID_HANDLE);
  return static_cast<Waitable *>(handle);
}

}  // namespace win32native
