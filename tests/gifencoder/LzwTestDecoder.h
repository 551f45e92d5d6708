// A plain GIF LZW decoder for the tests, written from the format alone and
// kept apart from the coder it checks: codes read least significant bit
// first, the width growing once the next free code needs another bit, a
// clear code resetting the table, the end code ending the data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct LzwDecoded {
  bool ok = false;              // the codes were valid and ended with the end code
  std::vector<uint8_t> indices;
  // How many indices were out when the code width grew or the table was
  // cleared: where the coder's bookkeeping changes.
  std::vector<size_t> widthChanges, clears;
};

inline LzwDecoded LzwDecode(const uint8_t *data, size_t size, int minCodeSize) {
  LzwDecoded decoded;
  const int clear = 1 << minCodeSize, end = clear + 1;
  std::vector<int> prefix(4096, -1);
  std::vector<uint8_t> suffix(4096, 0);
  for (int i = 0; i < clear; ++i) suffix[size_t(i)] = uint8_t(i);
  int width = minCodeSize + 1, next = end + 1, previous = -1;
  size_t bit = 0;
  // A code that needs bits past the data ends it short: the end code too
  // comes at the width the decoder reads by then.
  auto read = [&](int *code) {
    if (bit + size_t(width) > size * 8) return false;
    *code = 0;
    for (int i = 0; i < width; ++i, ++bit) *code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    return true;
  };
  auto first = [&](int code) {
    while (prefix[size_t(code)] >= 0) code = prefix[size_t(code)];
    return suffix[size_t(code)];
  };
  auto emit = [&](int code) {
    const size_t at = decoded.indices.size();
    for (; code >= 0; code = prefix[size_t(code)]) decoded.indices.push_back(suffix[size_t(code)]);
    std::reverse(decoded.indices.begin() + std::ptrdiff_t(at), decoded.indices.end());
  };
  int code = 0;
  while (read(&code)) {
    if (code == clear) {
      width = minCodeSize + 1;
      next = end + 1;
      previous = -1;
      decoded.clears.push_back(decoded.indices.size());
      continue;
    }
    if (code == end) {
      decoded.ok = true;
      return decoded;
    }
    if (previous < 0) {
      if (code > clear) return decoded;
      emit(code);
      previous = code;
      continue;
    }
    if (code > next || (code == next && next == 4096)) return decoded;
    if (next < 4096) {
      // The new string is the previous one and the first index of this
      // one, which is its own first index when it is the new string.
      prefix[size_t(next)] = previous;
      suffix[size_t(next)] = first(code == next ? previous : code);
      ++next;
    }
    emit(code);
    previous = code;
    if (next == (1 << width) && width < 12) {
      ++width;
      decoded.widthChanges.push_back(decoded.indices.size());
    }
  }
  return decoded;
}
