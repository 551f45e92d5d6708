/*
 * Gives events, waits and handle closing as thin calls on Waitable, the object behind events and
 * threads alike. Waiting and closing accept either kind, whereas setting and resetting go through
 * EventFromHandle, which admits events alone.
 */
#include "platform/win32/native/Handles.h"

#include <new>
#include "platform/win32/native/Errors.h"
#include "platform/win32/native/Waitable.h"

using win32native::Waitable;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Waitable takes the auto-reset flag, the opposite of manualReset.
  Waitable *event = new (std::nothrow) Waitable(Waitable::kEvent, !manualReset, initialState != FALSE);
  if (!event) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return event;
}

static Waitable *EventFromHandle(HANDLE handle) {
  Waitable *object = Waitable::FromHandle(handle);
  // A thread's signal means that it has ended, so SetEvent and ResetEvent must not reach it.
  if (object && object->GetKind() != Waitable::kEvent) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

BOOL SetEvent(HANDLE handle) {
  Waitable *event = EventFromHandle(handle);
  if (!event) return FALSE;
  event->Signal();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  Waitable *event = EventFromHandle(handle);
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  Waitable *object = Waitable::FromHandle(handle);
  if (!object) return WAIT_FAILED;
  return object->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
  Waitable *object = Waitable::FromHandle(handle);
  if (!object) return FALSE;
  // Gives up the handle's reference only; a running thread holds another.
  object->Release();
  return TRUE;
}
