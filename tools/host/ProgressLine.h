// The progress of a running graph, polled from a filter's
// IProgressPosition and shown by the tools' progress reporter; it also
// tells how long the position has stood still.
#pragma once

#include "animux/ProgressPosition.h"
#include "tools/common/ProgressReporter.h"

class CProgressLine {
 public:
  // `pollMilliseconds` is how long the caller waits between two polls;
  // `totalSeconds` and `frameSeconds` are 0 when not known.
  CProgressLine(IProgressPosition *progress, DWORD pollMilliseconds, ProgressReporter::Mode mode,
                double totalSeconds, double frameSeconds);
  CProgressLine(const CProgressLine &) = delete;
  CProgressLine &operator=(const CProgressLine &) = delete;

  // The position now, in seconds; shown if it moved, else one more poll
  // counts as standing still.
  double Poll();
  // How long the position has stood still.
  DWORD StalledFor() const { return stalledFor_; }

 private:
  IProgressPosition *progress_;
  DWORD pollMilliseconds_;
  double totalSeconds_;
  double frameSeconds_;
  ProgressReporter reporter_;
  double last_ = -1.0;
  DWORD stalledFor_ = 0;
};
