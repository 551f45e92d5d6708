#include "tests/windows/main/ThreadStartWatch.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <vector>

namespace {

SRWLOCK attachedLock = SRWLOCK_INIT;
std::set<DWORD> *attached;                 // threads past their attach, not yet detached
// Set on every attach once someone has waited; never closed, so that a late
// attach never sets a handle that has meanwhile been closed and reused.
std::atomic<HANDLE> attachSignal{nullptr};

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_ATTACH && reason != DLL_THREAD_DETACH) return;
  AcquireSRWLockExclusive(&attachedLock);
  // Made on first use: a TLS callback may run before the static constructors.
  if (!attached) attached = new std::set<DWORD>;
  // An identifier is reused once its thread has gone: drop it at detach.
  if (reason == DLL_THREAD_ATTACH) {
    attached->insert(GetCurrentThreadId());
  } else {
    attached->erase(GetCurrentThreadId());
  }
  ReleaseSRWLockExclusive(&attachedLock);
  if (HANDLE signal = attachSignal.load()) SetEvent(signal);
}

bool HasAttached(DWORD thread) {
  AcquireSRWLockShared(&attachedLock);
  const bool found = attached && attached->count(thread) != 0;
  ReleaseSRWLockShared(&attachedLock);
  return found;
}

// The other threads of this process that have not attached yet, opened for
// waiting on their end (one that has already gone is left out).
std::vector<HANDLE> OpenStartingThreads() {
  std::vector<HANDLE> starting;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return starting;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) continue;
    if (HasAttached(entry.th32ThreadID)) continue;
    if (HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID)) {
      starting.push_back(thread);
    }
  }
  CloseHandle(snapshot);
  return starting;
}

void CloseAll(const std::vector<HANDLE> &handles) {
  for (HANDLE handle : handles) CloseHandle(handle);
}

}  // namespace

// Called by the loader for every thread that starts or ends; mingw-w64's
// runtime calls the callbacks between .CRT$XLA and .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK animuxThreadStartWatch = OnThreadEvent;

void WaitForStartingThreads(unsigned long patience) {
  HANDLE signal = attachSignal.load();
  if (!signal) {
    signal = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!signal) return;
    // Published before the first look, so that no attach after it is missed.
    attachSignal.store(signal);
  }
  const ULONGLONG deadline = GetTickCount64() + patience;
  for (;;) {
    std::vector<HANDLE> starting = OpenStartingThreads();
    if (starting.empty()) break;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      std::fprintf(stderr, "%zu thread(s) of this process never started; exiting beside them\n", starting.size());
      CloseAll(starting);
      break;
    }
    // Woken by the next attach or by the end of one of them, then look again.
    std::vector<HANDLE> waitFor(1, signal);
    const size_t room = MAXIMUM_WAIT_OBJECTS - 1;
    waitFor.insert(waitFor.end(), starting.begin(), starting.begin() + std::min(starting.size(), room));
    WaitForMultipleObjects(static_cast<DWORD>(waitFor.size()), waitFor.data(), FALSE,
                           static_cast<DWORD>(deadline - now));
    CloseAll(starting);
  }
}
