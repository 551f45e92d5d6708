// Code-page conversion. Natively the ANSI code page (CP_ACP) is UTF-8: Linux
// file names and terminals are UTF-8, so a name passed on a command line
// survives the round trip through UTF-16. CP_UTF8 is the same; any other code
// page fails with ERROR_INVALID_PARAMETER.
#pragma once
#include "platform/win32/native/Types.h"

typedef BOOL *LPBOOL;

#define CP_ACP 0u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u

// As on Windows: a source length of -1 converts up to and including the
// terminator; a destination size of 0 asks for the length needed; a
// destination too small fails with ERROR_INSUFFICIENT_BUFFER and writes
// nothing. Malformed UTF-8 becomes U+FFFD, one per bad byte, unless
// MB_ERR_INVALID_CHARS asks for failure (ERROR_NO_UNICODE_TRANSLATION).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR target,
                        int targetUnits);

// Unpaired surrogates become U+FFFD. The default-character arguments must be
// null for UTF-8, as on Windows; usedDefaultChar, when given, is set FALSE.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR target,
                        int targetBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar);
