// One job at a time on a thread of its own, so that the FLC writer codes
// and writes a picture while it maps the next. The thread starts with the
// first job and ends with the object. Not for concurrent callers: one
// owner starts jobs and waits for them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/quicktime/flc/FlcStatus.h"

class CFlcWriteBehind {
 public:
  CFlcWriteBehind() = default;
  // Waits for the job in progress, then ends the thread.
  ~CFlcWriteBehind();
  CFlcWriteBehind(const CFlcWriteBehind &) = delete;
  CFlcWriteBehind &operator=(const CFlcWriteBehind &) = delete;

  // Runs `job` on the thread; the job before must have been waited for.
  // False when no thread can be started: the caller does the job itself.
  bool Start(std::function<FlcStatus()> job);

  // Waits for the job started last and gives its result; ok when there is
  // none.
  FlcStatus Wait();

 private:
  void Run();

  std::mutex mutex;
  std::condition_variable changed;
  std::function<FlcStatus()> job;  // set while a job waits or runs
  bool busy = false;
  bool ending = false;
  FlcStatus result = FlcStatus::ok;
  std::thread thread;
};
