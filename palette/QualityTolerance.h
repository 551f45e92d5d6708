// How far a pixel's new colour may lie from the colour already on screen
// for the screen to keep it, by quality: the distance in RGB levels (the
// length of the difference of the two colours), 0 at quality 100 (every
// change shows). Chosen by measuring bytes against PSNR on clean and noisy
// video (bench/flc/quality-frontier.py): mild sensor noise (about 10 levels
// a channel) needs some 25 levels before whole stretches of it turn into
// skips, which quality 75 reaches; below that the savings flatten, so the
// curve rises slowly there.
#pragma once

#include <algorithm>

// percent: 0 to 100 (outside, the nearer end).
inline int QualityTolerance(int percent) {
  // Tolerances at quality 0, 25, 50, 75, 90 and 100, linear in between.
  static const int kQualities[] = {0, 25, 50, 75, 90, 100};
  static const int kLevels[] = {72, 50, 36, 27, 12, 0};
  const int q = std::min(std::max(percent, 0), 100);
  int i = 0;
  while (kQualities[i + 1] < q) ++i;
  const int span = kQualities[i + 1] - kQualities[i];
  return kLevels[i + 1] + ((kLevels[i] - kLevels[i + 1]) * (kQualities[i + 1] - q) + span / 2) / span;
}
