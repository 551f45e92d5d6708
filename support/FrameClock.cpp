#include "support/FrameClock.h"

#include <cstddef>
#include <cstring>

namespace {

const int64_t kUnitsPerSecond = 10000000;
const int64_t kUnitsPerMillisecond = 10000;
const int64_t kMaxMilliseconds = 3600000;
const int64_t kMaxRateTerm = 1000000;
const ptrdiff_t kMaxDecimals = 6;

int64_t GreatestCommonDivisor(int64_t a, int64_t b) {
  while (b) {
    int64_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

// The whole decimal number the whole text spells (digits only, no sign or
// spaces), from 1 to highest; false for any other text.
bool PositiveWhole(const char *text, const char *end, int64_t highest, int64_t *number) {
  if (text == end || end - text > 9)
    return false;
  int64_t value = 0;
  for (const char *p = text; p < end; ++p) {
    if (*p < '0' || *p > '9')
      return false;
    value = value * 10 + (*p - '0');
  }
  if (value < 1 || value > highest)
    return false;
  *number = value;
  return true;
}

} // namespace

const char CFrameClock::kRateForms[] =
    "N, N.F or N/D, e.g. 25, 29.97 or 30000/1001 (whole numbers up to 1000000, up to 6 decimals)";

CFrameClock::CFrameClock(int64_t units, int64_t frames) : units_(units), frames_(frames) {
  const int64_t common = GreatestCommonDivisor(units_, frames_);
  if (common > 1) {
    units_ /= common;
    frames_ /= common;
  }
}

bool CFrameClock::FromMilliseconds(const char *text, CFrameClock *clock) {
  // Milliseconds with at most 4 decimals are a whole number of units.
  int64_t units = 0;
  int digits = 0, decimals = -1;
  for (const char *p = text; *p; ++p) {
    if (*p == '.' && decimals < 0 && digits > 0) {
      decimals = 0;
      continue;
    }
    if (*p < '0' || *p > '9' || decimals == 4 || digits == 12)
      return false;
    units = units * 10 + (*p - '0');
    ++digits;
    if (decimals >= 0)
      ++decimals;
  }
  if (digits == 0 || decimals == 0)
    return false;
  for (int scale = decimals < 0 ? 0 : decimals; scale < 4; ++scale)
    units *= 10;
  if (units > kMaxMilliseconds * kUnitsPerMillisecond)
    return false;
  *clock = CFrameClock(units, 1);
  return true;
}

bool CFrameClock::FromRate(const char *text, CFrameClock *clock) {
  const char *slash = std::strchr(text, '/');
  const char *dot = std::strchr(text, '.');
  const char *end = text + std::strlen(text);
  int64_t frames = 0, seconds = 1;
  if (dot && !slash) {
    // N.F: the digits of both parts as one whole number of frames, in
    // 10^decimals seconds.
    const ptrdiff_t decimals = end - dot - 1;
    if (dot == text || dot - text > 9 || decimals < 1 || decimals > kMaxDecimals)
      return false;
    char digits[16] = {};
    std::memcpy(digits, text, size_t(dot - text));
    std::memcpy(digits + (dot - text), dot + 1, size_t(decimals));
    if (!PositiveWhole(digits, digits + std::strlen(digits), kMaxRateTerm, &frames))
      return false;
    for (ptrdiff_t i = 0; i < decimals; ++i)
      seconds *= 10;
  } else {
    if (!PositiveWhole(text, slash ? slash : end, kMaxRateTerm, &frames))
      return false;
    if (slash && !PositiveWhole(slash + 1, end, kMaxRateTerm, &seconds))
      return false;
  }
  // N / D frames a second: D x 10^7 units for every N frames.
  *clock = CFrameClock(seconds * kUnitsPerSecond, frames);
  return true;
}

int64_t CFrameClock::Start(uint64_t frame) const {
  // i x units / frames, rounded, without overflowing for any rate taken:
  // i = whole x frames + part, units = unitsWhole x frames + unitsPart.
  const int64_t whole = static_cast<int64_t>(frame / static_cast<uint64_t>(frames_));
  const int64_t part = static_cast<int64_t>(frame % static_cast<uint64_t>(frames_));
  const int64_t unitsWhole = units_ / frames_, unitsPart = units_ % frames_;
  return whole * units_ + part * unitsWhole + (part * unitsPart + frames_ / 2) / frames_;
}

void CFrameClock::Rate(int64_t *numerator, int64_t *denominator) const {
  if (!units_) {
    *numerator = 0;
    *denominator = 1;
    return;
  }
  const int64_t common = GreatestCommonDivisor(frames_ * kUnitsPerSecond, units_);
  *numerator = frames_ * kUnitsPerSecond / common;
  *denominator = units_ / common;
}
