// The code-page calls the module uses, checked the same way natively (our
// stand-ins) and under Wine (the real API), so both agree on UTF-8.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts in two passes: a call without a target returns the length needed, and the second must
// return the same. A refused conversion gives an empty vector, whereas an empty text gives {0},
// because a length of -1 includes the terminator.
std::vector<unsigned> ToWide(const char *text, DWORD flags = 0) {
  const int needed = MultiByteToWideChar(CP_UTF8, flags, text, -1, nullptr, 0);
  if (needed == 0) return {};
  std::vector<WCHAR> wide(static_cast<size_t>(needed));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, text, -1, wide.data(), needed), needed);
  return std::vector<unsigned>(wide.begin(), wide.end());
}

// The length is explicit, so a terminator in wide is converted like any other unit and ends up
// inside the string.
std::string ToNarrow(const std::vector<WCHAR> &wide) {
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string narrow(static_cast<size_t>(needed), '\0');
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], needed,
                                nullptr, nullptr),
            needed);
  return narrow;
}

// For the surrogate pair, U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D
// and its lower ten, 0x200, give 0xDE00.
TEST(CodePages, ConvertsUtf8BothWays) {
  struct Case {
    const char *utf8;
    std::vector<unsigned> wide;  // terminator included
  } cases[] = {
      {"", {0}},
      {"out.flc", {'o', 'u', 't', '.', 'f', 'l', 'c', 0}},
      {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC, 0}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00, 0}},  // beyond the 16-bit plane: a surrogate pair
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToWide(c.utf8), c.wide);
    EXPECT_EQ(ToNarrow(std::vector<WCHAR>(c.wide.begin(), c.wide.end())), std::string(c.utf8, std::strlen(c.utf8) + 1));
  }
}

TEST(CodePages, MalformedInputIsReplacedOrRefusedOnRequest) {
  // The literal is split because the hex escape would otherwise take in the b as another digit.
  EXPECT_EQ(ToWide("a\xFF" "b"), (std::vector<unsigned>{'a', 0xFFFD, 'b', 0}));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  const std::vector<WCHAR> lonelySurrogate = {'x', 0xD800, 0};
  // Five bytes: x, the three bytes of U+FFFD and the terminator.
  EXPECT_EQ(ToNarrow(lonelySurrogate), std::string("x\xEF\xBF\xBD", 5));
}

TEST(CodePages, TooSmallATargetFailsAndCountsMayExcludeTheTerminator) {
  WCHAR wide[4];
  SetLastError(0);
  // With -1 the terminator counts, so five units are needed and four are offered. The explicit
  // length of 4 below leaves it out, and the same target suffices.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", -1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, wide, 4), 4);
  EXPECT_EQ(wide[3], 'd');
  char narrow[2];
  const WCHAR text[] = {'a', 'b', 'c', 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
