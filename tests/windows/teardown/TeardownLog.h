// What happens to the filters of a graph that goes away: each filter of a
// teardown test notes its Stop, its leaving the graph and its destruction,
// with the thread it ran on.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/Win32.h"

struct TeardownStep {
  std::wstring filter;
  std::string what;  // "stop", "leave", "destroyed" or "destroyed connected"
  DWORD thread;
};

class CTeardownLog {
 public:
  void Note(const std::wstring &filter, const char *what);
  std::vector<TeardownStep> Steps() const;
  // The first step of that filter and kind; false when there is none.
  bool Find(const std::wstring &filter, const char *what, TeardownStep *step) const;
  // Where that step stands in the log; -1 when it is not there.
  int IndexOf(const std::wstring &filter, const char *what) const;

 private:
  mutable std::mutex mutex_;
  std::vector<TeardownStep> steps_;
};
