#include "tools/host/ConsoleInterruption.h"

#include <atomic>

#include "platform/dshow/base/DirectShow.h"
#include "tools/common/ToolCommand.h"

namespace {

const int kSigint = 2;
const int kSigterm = 15;

std::atomic<int> exitCode{0};

// Runs on a thread of its own: it only notes the request.
BOOL WINAPI Note(DWORD event) {
  int expected = 0;
  exitCode.compare_exchange_strong(expected, kExitSignalBase + (event == CTRL_C_EVENT ? kSigint : kSigterm));
  return TRUE;
}

}  // namespace

void CatchConsoleInterruptions() { SetConsoleCtrlHandler(Note, TRUE); }

int ConsoleInterruptionExitCode() { return exitCode.load(); }
