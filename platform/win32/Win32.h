// The Win32 seam of the portable code: the real API on Windows, our own
// stand-ins for the few calls it uses on native builds.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/win32/native/Types.h"
#include "platform/win32/native/Api.h"
#endif
