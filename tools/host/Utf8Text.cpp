/*
 * Converts in two passes: the first asks for the size, the second fills the string.
 */
#include "tools/host/Utf8Text.h"

#include "platform/win32/Win32.h"

std::string Narrow(const std::wstring &text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // The size counts the closing null, so 3 means 2 bytes of text; a failure gives 0 and an empty
  // string.
  std::string result(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], bytes, nullptr, nullptr);
  return result;
}

std::wstring Widen(const std::string &text) {
  int characters = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring result(characters > 0 ? characters - 1 : 0, L'\0');
  if (characters > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &result[0], characters);
  return result;
}
