// Windows has no signal masks: the runtime calls the handler for Ctrl-C
// (SIGINT) and Ctrl-Break on a thread of its own, and the reading thread
// sees the note before its next frame.
#include "tools/common/Interruption.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> interrupting{0};

void Note(int signal) {
  int none = 0;
  interrupting.compare_exchange_strong(none, signal);
  std::signal(signal, Note);  // the runtime resets a handler before it calls it
}

}  // namespace

void CatchInterruptions() {
  std::signal(SIGINT, Note);
  std::signal(SIGTERM, Note);
}

int InterruptingSignal() { return interrupting.load(); }

InterruptionsHeldBack::InterruptionsHeldBack() {}

InterruptionsHeldBack::~InterruptionsHeldBack() { Release(); }

void InterruptionsHeldBack::Release() { released_ = true; }

void ReceiveInterruptions() {}
