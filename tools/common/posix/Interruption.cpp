/*
 * Records the first SIGINT or SIGTERM in one atomic that any thread can poll, and steers which
 * threads may receive them. CatchInterruptions installs the handler; the other functions change
 * only the calling thread's signal mask.
 */
#include "tools/common/Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <pthread.h>

namespace {

// Lock-free, so safe in a handler, and read by any thread.
std::atomic<int> interrupting{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

void Note(int signal) {
  // The handler may run between a failed call and the check of its errno, so it must leave errno
  // unchanged.
  const int saved = errno;
  int none = 0;
  // Succeeds only while the value is 0: a SIGTERM after a SIGINT does not replace it.
  interrupting.compare_exchange_strong(none, signal);
  errno = saved;
}

sigset_t Interruptions() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void CatchInterruptions() {
  struct sigaction action = {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  // A blocked read then fails with EINTR instead of resuming.
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int InterruptingSignal() { return interrupting.load(); }

InterruptionsHeldBack::InterruptionsHeldBack() {
  const sigset_t set = Interruptions();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptionsHeldBack::~InterruptionsHeldBack() { Release(); }

void InterruptionsHeldBack::Release() {
  // After an explicit Release the destructor leaves the mask alone.
  if (released_) return;
  released_ = true;
  const sigset_t set = Interruptions();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void ReceiveInterruptions() {
  const sigset_t set = Interruptions();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
