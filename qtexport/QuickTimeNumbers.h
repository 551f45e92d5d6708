// Conversions of the numbers handed to the movie-export layer, safe for
// values that do not fit (they saturate; NaN gives 0).
#pragma once
#include <cmath>
#include <cstdint>
#include "platform/quicktime/QuickTime.h"

// trunc(seconds x scale + 0.5), within the range of a TimeValue.
inline TimeValue ToTimeValue(double seconds, double scale) {
  const double value = std::trunc(seconds * scale + 0.5);
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<TimeValue>(value);
}

// 16.16 fixed form of a size or rate: the integer part in the high 16 bits,
// trunc(fraction x 65536) in the low ones (29.97 gives 0x1DF851, 25 gives
// 0x190000). Sizes and rates are never negative: below 0 gives 0.
inline Fixed ToFixed(double x) {
  if (!(x > 0)) return 0;
  if (x >= 32768.0) return INT32_MAX;
  const double whole = std::trunc(x);
  return static_cast<Fixed>(static_cast<uint32_t>(whole) << 16 | static_cast<uint32_t>(std::trunc((x - whole) * 65536.0)));
}
