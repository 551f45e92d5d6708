// Native stand-ins for the Win32 calls of the portable code (threads,
// critical sections, events and waits, Sleep, DeleteFileA, code pages).
// Only what the portable code calls exists here, with the Win32 semantics it
// relies on.
#pragma once
#include "platform/win32/native/Types.h"
#include "platform/win32/native/Errors.h"
#include "platform/win32/native/CriticalSections.h"
#include "platform/win32/native/Handles.h"
#include "platform/win32/native/Threads.h"
#include "platform/win32/native/Files.h"
#include "platform/win32/native/CodePages.h"
