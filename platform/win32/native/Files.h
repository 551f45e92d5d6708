// Files by narrow name (the bytes are the host's file-name bytes).
#pragma once
#include "platform/win32/native/Types.h"

// Non-zero when the file was removed; directories are not removed.
BOOL DeleteFileA(LPCSTR path);
