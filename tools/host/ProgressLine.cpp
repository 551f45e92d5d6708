/*
 * Each poll reads the position, updates the standstill time and passes the state to the reporter.
 */
#include "tools/host/ProgressLine.h"

#include <cmath>
#include <cstdio>

CProgressLine::CProgressLine(IProgressPosition *progress, DWORD pollMilliseconds, ProgressReporter::Mode mode,
                             double totalSeconds, double frameSeconds)
    : progress_(progress),
      pollMilliseconds_(pollMilliseconds),
      totalSeconds_(totalSeconds),
      frameSeconds_(frameSeconds),
      reporter_(stderr, mode, "animux") {}

double CProgressLine::Poll() {
  double seconds = 0.0;
  progress_->GetPosition(&seconds);
  if (seconds != last_) {
    last_ = seconds;
    stalledFor_ = 0;
  } else {
    stalledFor_ += pollMilliseconds_;
  }
  ProgressState state;
  state.mediaSeconds = seconds;
  state.totalSeconds = totalSeconds_;
  // The small addend absorbs rounding: 0.3 / 0.1 comes out just under 3 in doubles, and floor
  // alone would report 2 frames.
  if (frameSeconds_ > 0) state.frames = static_cast<int64_t>(std::floor(seconds / frameSeconds_ + 1e-6));
  reporter_.Update(state);
  return seconds;
}
