/*
 * Keeps the steps in the order they were noted, under one mutex, so that filters on several
 * threads can write to the log while a test reads it.
 */
#include "tests/windows/teardown/TeardownLog.h"

void CTeardownLog::Note(const std::wstring &filter, const char *what) {
  std::lock_guard<std::mutex> hold(mutex_);
  steps_.push_back({filter, what, GetCurrentThreadId()});
}

std::vector<TeardownStep> CTeardownLog::Steps() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return steps_;
}

int CTeardownLog::IndexOf(const std::wstring &filter, const char *what) const {
  std::lock_guard<std::mutex> hold(mutex_);
  for (size_t i = 0; i < steps_.size(); ++i)
    if (steps_[i].filter == filter && steps_[i].what == what) return static_cast<int>(i);
  return -1;
}

bool CTeardownLog::Find(const std::wstring &filter, const char *what, TeardownStep *step) const {
  const int at = IndexOf(filter, what);
  if (at < 0) return false;
  // Taken only after IndexOf has let it go: the mutex is not recursive. The index still holds,
  // since steps are only appended.
  std::lock_guard<std::mutex> hold(mutex_);
  *step = steps_[static_cast<size_t>(at)];
  return true;
}
