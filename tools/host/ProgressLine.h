// The progress line on stderr while a graph runs: shown again whenever the
// position moves, ended by a newline when the holder goes.
#pragma once

#include "interfaces/ProgressPosition.h"

class CProgressLine {
 public:
  // `pollMilliseconds` is how long the caller waits between two polls.
  CProgressLine(IProgressPosition *progress, DWORD pollMilliseconds);
  ~CProgressLine();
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
  double last_ = -1.0;
  DWORD stalledFor_ = 0;
};
