// Native stand-ins for the Win32 calls of the portable code (threads,
// critical sections, events and waits, Sleep, DeleteFileA, code pages).
#pragma once
#include "platform/win32/native/Types.h"
