// Shows the fault ThreadStartWatch.h works around, with nothing of ours but
// the wait: starts one thread that only sleeps, then leaves main at once.
//   thread_starting_at_exit          exits while the thread may be starting
//   thread_starting_at_exit --wait   first waits for it to have started
// Run many at a time on loaded cores (scripts/wine-stress --program): under
// 32-bit Wine 8.0 about one run in a hundred of the first form dies
// of SIGSEGV, with exit code 0 already chosen; the second form does not.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/windows/main/ThreadStartWatch.h"

namespace {

DWORD WINAPI SleepForever(LPVOID) {
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const bool wait = argc == 2 && std::strcmp(argv[1], "--wait") == 0;
  if (argc > 2 || (argc == 2 && !wait)) {
    std::fprintf(stderr, "usage: thread_starting_at_exit [--wait]\n");
    return 2;
  }
  HANDLE thread = CreateThread(nullptr, 0, SleepForever, nullptr, 0, nullptr);
  if (!thread) {
    std::fprintf(stderr, "thread_starting_at_exit: CreateThread failed (%lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(thread);
  if (wait) WaitForStartingThreads(30000);
  return 0;
}
