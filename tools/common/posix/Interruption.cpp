#include "tools/common/posix/Interruption.h"

#include <csignal>

#include <pthread.h>

namespace {

volatile std::sig_atomic_t interrupting = 0;

void Note(int signal) {
  if (!interrupting) interrupting = signal;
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
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int InterruptingSignal() { return interrupting; }

InterruptionsHeldBack::InterruptionsHeldBack() {
  const sigset_t set = Interruptions();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptionsHeldBack::~InterruptionsHeldBack() {
  const sigset_t set = Interruptions();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void ReceiveInterruptions() {
  const sigset_t set = Interruptions();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
