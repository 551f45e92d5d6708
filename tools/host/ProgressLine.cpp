#include "tools/host/ProgressLine.h"

#include <cstdio>

CProgressLine::CProgressLine(IProgressPosition *progress, DWORD pollMilliseconds)
    : progress_(progress), pollMilliseconds_(pollMilliseconds) {}

CProgressLine::~CProgressLine() { std::fprintf(stderr, "\n"); }

double CProgressLine::Poll() {
  double seconds = 0.0;
  progress_->GetPosition(&seconds);
  if (seconds != last_) {
    std::fprintf(stderr, "\rprogress: %.2f s", seconds);
    last_ = seconds;
    stalledFor_ = 0;
  } else {
    stalledFor_ += pollMilliseconds_;
  }
  return seconds;
}
