// SIGINT and SIGTERM end a tool's work early rather than killing it: the
// handler only notes the signal, so that the tool finishes what it can,
// removes what it must not leave behind, and exits with 128 + the signal.
// The handlers do not restart a read they interrupt, so a tool blocked on
// its input sees the signal at once (natively: posix/). On Windows Ctrl-C
// and Ctrl-Break count as SIGINT, the console's closing, a logoff and a
// shutdown as SIGTERM (windows/).
#pragma once

void CatchInterruptions();
// 0 until SIGINT or SIGTERM arrived (or what counts as one), then that signal.
int InterruptingSignal();

// Keeps the signals away from this thread and from the threads it starts
// while it holds them (they inherit its mask); the thread that should see
// them calls ReceiveInterruptions. Release (or the end of the holder) lets
// this thread see them again, a signal held back meanwhile included.
class InterruptionsHeldBack {
 public:
  InterruptionsHeldBack();
  ~InterruptionsHeldBack();
  InterruptionsHeldBack(const InterruptionsHeldBack &) = delete;
  InterruptionsHeldBack &operator=(const InterruptionsHeldBack &) = delete;
  void Release();

 private:
  bool released_ = false;
};
void ReceiveInterruptions();
