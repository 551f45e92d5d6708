// Files by narrow name (the bytes are the host's file-name bytes).
#pragma once
#include "platform/win32/native/Types.h"

// Non-zero when the file was removed. Only regular files and links are
// removed, as on Windows: never a directory, a device or a pipe.
BOOL DeleteFileA(LPCSTR path);
