// Ctrl-C (or Ctrl-Break, or the console closing) does not kill the host:
// the console control handler only notes it, and the job's wait loop then
// stops the graph, so that the filters finish their files with what they
// have, and the host exits with 128 + the matching signal's number.
#pragma once

void CatchConsoleInterruptions();
// 0 until the console asked the host to stop; then the exit code to leave
// with (130 for Ctrl-C, as for SIGINT; 143 for the others, as for SIGTERM).
int ConsoleInterruptionExitCode();
