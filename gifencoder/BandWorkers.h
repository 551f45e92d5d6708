// A few threads that run one job over numbered parts at a time, the calling
// thread among them: the frame encoder maps and compresses a frame's bands
// side by side. The parts and what each does are the caller's, never a
// function of the number of threads, so that every machine writes the same
// file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CBandWorkers {
 public:
  // Threads for a job: the machine's cores up to this many.
  static constexpr int kMostThreads = 8;

  CBandWorkers();
  // Lets the threads finish and joins them.
  virtual ~CBandWorkers();
  CBandWorkers(const CBandWorkers &) = delete;
  CBandWorkers &operator=(const CBandWorkers &) = delete;

  // The first of rows in part of parts, the parts as even as whole rows allow.
  static int PartStart(int rows, int part, int parts) { return int(int64_t(rows) * part / parts); }

  // The threads a job may run on, the caller included: 1 on one core.
  int Threads() const { return threads; }

  // Calls job(part, thread) once for every part from 0 to parts - 1, thread
  // (0 to Threads() - 1, 0 the caller) telling whose scratch to use, and
  // returns when every call has. The threads start at the first job; where
  // none can start, the caller does it all.
  void Run(int parts, const std::function<void(int part, int thread)> &job);

 private:
  void Start();
  void Serve(int thread);
  // Takes parts of the current job until none is left.
  void Work(int thread);

  int threads;
  std::vector<std::thread> pool;
  std::mutex lock;
  // One a helper, so that a job wakes only the helpers it asks for: the
  // coder's two parts woke seven threads, each late on a loaded machine.
  std::unique_ptr<std::condition_variable[]> wakes;  // a job, or the end
  std::condition_variable finished;  // the last helper left the job
  uint64_t generation = 0;          // jobs given so far
  int asked = 0;                    // helpers 1 to asked take part in the current job
  int busy = 0;                     // helpers still in the job
  bool stopping = false;
  const std::function<void(int, int)> *current = nullptr;
  int partCount = 0;
  std::atomic<int> nextPart{0};
};
