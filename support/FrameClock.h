// The times of frames shown one after another at a fixed rate, in 100 ns
// units. Frame i starts at i x the frame's duration rounded to the nearest
// unit, so that a rate such as 30000/1001 frames a second, whose frames last
// no whole number of units, keeps its clock over any length.
#pragma once
#include <cstdint>

class CFrameClock {
public:
  // What FromRate takes, for a tool's message.
  static const char kRateForms[];

  // Frames of units / frames 100 ns units each: units from 0 (every frame
  // at 0), frames from 1 to 1,000,000 (the rates FromRate takes). 100 ms by
  // default.
  explicit CFrameClock(int64_t units = 1000000, int64_t frames = 1);

  // "MS": milliseconds from 0 to 3,600,000 with up to 4 decimals (100 ns).
  // False, the clock unchanged, for any other text.
  static bool FromMilliseconds(const char *text, CFrameClock *clock);
  // "N" or "N/D": N / D frames a second, whole numbers from 1 to 1,000,000;
  // or a decimal "N.F" with up to 6 decimals, NF / 10^decimals, its digits
  // making at most 1,000,000 ("29.97" is 2997/100). False, the clock
  // unchanged, for any other text.
  static bool FromRate(const char *text, CFrameClock *clock);

  // The start of frame i, which is also the stop of frame i - 1.
  int64_t Start(uint64_t frame) const;
  // One frame's duration rounded to whole units: a format's average.
  int64_t AverageDuration() const { return Start(1); }
  // The start of frame i in seconds.
  double Seconds(uint64_t frame) const { return double(Start(frame)) / 1e7; }
  // Frames a second; 0 for a clock whose frames last 0.
  double FramesPerSecond() const { return units_ ? double(frames_) * 1e7 / double(units_) : 0.0; }
  // Frames a second as *numerator / *denominator in lowest terms, 0 / 1 for
  // a clock whose frames last 0; each at most 1,000,000 for a rate FromRate
  // took.
  void Rate(int64_t *numerator, int64_t *denominator) const;

private:
  // The duration is units_ / frames_, kept in lowest terms.
  int64_t units_;
  int64_t frames_;
};
