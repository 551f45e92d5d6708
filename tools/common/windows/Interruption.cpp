// Windows has no signals to mask: the system calls the console handler on a
// thread of its own for Ctrl-C and Ctrl-Break (noted as SIGINT) and for the
// console's closing, a logoff or a shutdown (noted as SIGTERM), and the
// reading thread sees the note before its next frame.
#include "tools/common/Interruption.h"

#include <atomic>
#include <csignal>

#include <windows.h>

namespace {

std::atomic<int> interrupting{0};

// Once the handler returns from a closing, Windows ends the process, and it
// ends it anyway some 5 s after the event: the handler holds on for most of
// that time, so that the tool can finish or remove its file (its exit ends
// the wait with the process).
const DWORD kClosingGraceMs = 4500;

BOOL WINAPI Note(DWORD event) {
  const bool keyed = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  int none = 0;
  interrupting.compare_exchange_strong(none, keyed ? SIGINT : SIGTERM);
  if (!keyed) Sleep(kClosingGraceMs);
  return TRUE;
}

}  // namespace

void CatchInterruptions() { SetConsoleCtrlHandler(Note, TRUE); }

int InterruptingSignal() { return interrupting.load(); }

InterruptionsHeldBack::InterruptionsHeldBack() {}

InterruptionsHeldBack::~InterruptionsHeldBack() { Release(); }

void InterruptionsHeldBack::Release() { released_ = true; }

void ReceiveInterruptions() {}
