/*
 * Turns command-line text into checked numbers, returning false for malformed or out-of-range
 * input so that a tool can reject the argument.
 */
#include "tools/common/CommandLineValues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool ParseWholeNumber(const char *text, long *value) {
  if (!text || !*text) return false;
  char *end = nullptr;
  // strtol reports overflow through errno but never clears it, so an older error would look like
  // one.
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return errno == 0 && *end == 0;
}

bool ParseFrameSize(const std::string &text, uint16_t *width, uint16_t *height) {
  const size_t x = text.find_first_of("xX");
  long w, h;
  if (x == std::string::npos || !ParseWholeNumber(text.substr(0, x).c_str(), &w) ||
      !ParseWholeNumber(text.substr(x + 1).c_str(), &h))
    return false;
  // 8191 pixels of 4 bytes make 32764 bytes; 8192 would make 32768, over the limit.
  if (w < 1 || w > 8191 || h < 1 || h > 65535) return false;
  *width = static_cast<uint16_t>(w);
  *height = static_cast<uint16_t>(h);
  return true;
}

bool ParseFrameRate(const std::string &text, double *rate) {
  const size_t slash = text.find('/');
  const std::string numerator = text.substr(0, slash);
  char *end = nullptr;
  double value = std::strtod(numerator.c_str(), &end);
  if (numerator.empty() || *end != 0) return false;
  if (slash != std::string::npos) {
    const std::string denominator = text.substr(slash + 1);
    const double divisor = std::strtod(denominator.c_str(), &end);
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // divisors.
    if (denominator.empty() || *end != 0 || !(divisor > 0)) return false;
    value /= divisor;
  }
  if (!std::isfinite(value) || value < 0.01 || value > 1000) return false;
  *rate = value;
  return true;
}
