// Kernel handles: unnamed events and waits on events and threads.
#pragma once
#include "platform/win32/native/Types.h"

#define WINAPI
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;

// Named events need a namespace shared between processes, which the portable
// code does not use: a name makes the call fail with ERROR_NOT_SUPPORTED.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Events are signalled by SetEvent (an auto-reset event releases one waiter
// and becomes unsignalled again); a thread is signalled once it has ended.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Closing a thread's handle neither stops nor waits for the thread.
BOOL CloseHandle(HANDLE handle);
