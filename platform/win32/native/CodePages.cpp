/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, with the code point as the
 * meeting form. Each public function checks its code page and passes Convert a lambda that decodes
 * one code point and encodes it in the other form. Convert runs that lambda over the source twice,
 * first into a scratch buffer to count the units and then into the target. The lambda must
 * therefore give the same answer both times.
 */
#include "platform/win32/native/CodePages.h"

#include <cstring>
#include "platform/win32/native/Errors.h"

namespace {

const uint32_t kReplacement = 0xFFFD;

bool IsAnsiOrUtf8(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// One code point from UTF-8 at text[*at] (at < end); advances *at. False for
// a malformed sequence (overlong, surrogate, beyond U+10FFFF, truncated),
// which then consumes one byte.
bool DecodeUtf8(const uint8_t *text, int end, int *at, uint32_t *codePoint) {
  const uint8_t lead = text[(*at)++];
  if (lead < 0x80) {
    *codePoint = lead;
    return true;
  }
  int trailing;
  uint32_t value;
  uint32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    trailing = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    trailing = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    trailing = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    // A lone continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above. Only the lead has been
    // passed, and *at stays there on the later failures too, so decoding resumes at the very next
    // byte.
    return false;
  }
  if (end - *at < trailing) return false;
  for (int i = 0; i < trailing; ++i) {
    const uint8_t next = text[*at + i];
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, which is below the 0x80 that two bytes
  // must reach.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *at += trailing;
  *codePoint = value;
  return true;
}

// One code point from UTF-16 at text[*at] (at < end); advances *at.
uint32_t DecodeUtf16(const WCHAR *text, int end, int *at) {
  const uint32_t first = text[(*at)++];
  if (first < 0xD800 || first > 0xDFFF) return first;
  // A high surrogate without its low one is replaced alone. The unit after it isn't consumed, so
  // it is decoded in its own right by the next call.
  if (first <= 0xDBFF && *at < end) {
    const uint32_t second = text[*at];
    if (second >= 0xDC00 && second <= 0xDFFF) {
      ++*at;
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
  }
  return kReplacement;
}

int EncodeUtf16(uint32_t codePoint, WCHAR *out) {
  if (codePoint < 0x10000) {
    out[0] = static_cast<WCHAR>(codePoint);
    return 1;
  }
  // What remains is at most 20 bits, split into ten for each surrogate.
  codePoint -= 0x10000;
  out[0] = static_cast<WCHAR>(0xD800 + (codePoint >> 10));
  out[1] = static_cast<WCHAR>(0xDC00 + (codePoint & 0x3FF));
  return 2;
}

int EncodeUtf8(uint32_t codePoint, char *out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}

// Both directions: checks the arguments, measures the result, and writes it
// only when the target can hold all of it.
template <typename Source, typename Target, typename ConvertOne>
int Convert(const Source *source, int sourceLength, Target *target, int targetLength, ConvertOne convertOne) {
  if (!source || sourceLength == 0 || sourceLength < -1 || targetLength < 0 || (targetLength > 0 && !target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int length = sourceLength;
  if (length == -1) {
    length = 0;
    while (source[length] != 0) ++length;
    // The terminator counts as part of the source, so it is converted and included in the returned
    // length. With an explicit length nothing is terminated unless the source itself holds a zero.
    ++length;
  }
  // Room for the longest single result: four UTF-8 bytes or two UTF-16 units.
  Target unit[4];
  int needed = 0;
  for (int at = 0; at < length;) {
    const int units = convertOne(source, length, &at, unit);
    if (units < 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    needed += units;
  }
  if (targetLength == 0) return needed;
  if (needed > targetLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  int written = 0;
  // No checks are needed here: the first pass has shown that no code point fails and that the
  // whole result fits.
  for (int at = 0; at < length;) written += convertOne(source, length, &at, target + written);
  return written;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR target,
                        int targetUnits) {
  if (!IsAnsiOrUtf8(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  auto convertOne = [strict](const char *text, int end, int *at, WCHAR *out) {
    uint32_t codePoint;
    if (!DecodeUtf8(reinterpret_cast<const uint8_t *>(text), end, at, &codePoint)) {
      // A negative count makes Convert fail during measuring, before anything reaches the target.
      if (strict) return -1;
      codePoint = kReplacement;
    }
    return EncodeUtf16(codePoint, out);
  };
  return Convert(source, sourceBytes, target, targetUnits, convertOne);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR source, int sourceUnits, LPSTR target, int targetBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!IsAnsiOrUtf8(codePage) || defaultChar) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  auto convertOne = [](const WCHAR *text, int end, int *at, char *out) {
    return EncodeUtf8(DecodeUtf16(text, end, at), out);
  };
  return Convert(source, sourceUnits, target, targetBytes, convertOne);
}
