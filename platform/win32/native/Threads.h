// Threads (pthreads underneath) and Sleep.
#pragma once
#include <cstddef>
#include "platform/win32/native/Handles.h"

typedef size_t SIZE_T;
typedef DWORD *LPDWORD;
typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define CREATE_SUSPENDED 0x00000004u

// A stack size of 0 gives the default. The routine's result is the thread's
// exit code; nothing here reads it.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);

// Returns the previous suspend count (1 for a thread created suspended, 0 for
// one already running), or (DWORD)-1 for a handle that is not a thread.
DWORD ResumeThread(HANDLE thread);

// The calling thread's identifier: the one CreateThread gave for a thread it
// made, a fresh one (never 0, never reused) for any other thread.
DWORD GetCurrentThreadId();

void Sleep(DWORD milliseconds);
