// Ends the host when the system's splitter does not answer while the graph
// is being built: on some damaged files (an MP4 cut inside its index) it
// waits for ever inside IGraphBuilder::Connect, which cannot be called
// off. A healthy file connects in well under a second, a first run's
// decoder registry scan in seconds.
#pragma once

#include <string>

#include "platform/dshow/base/DirectShow.h"

class CReadingWatchdog {
 public:
  // Watches from now on; says that `path` cannot be read and exits with a
  // failure unless destroyed within the time.
  explicit CReadingWatchdog(const std::wstring &path);
  ~CReadingWatchdog();
  CReadingWatchdog(const CReadingWatchdog &) = delete;
  CReadingWatchdog &operator=(const CReadingWatchdog &) = delete;

 private:
  static DWORD WINAPI Watch(void *self);

  std::string message_;
  HANDLE done_;
  HANDLE thread_ = nullptr;
};
