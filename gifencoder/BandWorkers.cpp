/*
 * Hands a job's numbered parts to helper threads and the caller. Run publishes the job under the
 * lock, wakes helpers waiting in Serve, and joins them in Work, where a shared counter deals out
 * parts. There is one set of job fields, so calls to Run must not overlap.
 */
#include "gifencoder/BandWorkers.h"

#include <algorithm>
#include <new>
#include <system_error>

CBandWorkers::CBandWorkers()
    : threads(std::max(1, std::min(kMostThreads, int(std::thread::hardware_concurrency())))) {}

CBandWorkers::~CBandWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock);
    // Set under the lock, so a helper between testing its condition and sleeping cannot miss the
    // wake.
    stopping = true;
  }
  for (size_t t = 0; t < pool.size(); ++t) wakes[t].notify_one();
  for (std::thread &t : pool) t.join();
}

void CBandWorkers::Start() {
  wakes.reset(new (std::nothrow) std::condition_variable[size_t(threads - 1)]);
  if (!wakes) {
    threads = 1;  // the caller does it all
    return;
  }
  try {
    for (int t = 1; t < threads; ++t) pool.emplace_back(&CBandWorkers::Serve, this, t);
  } catch (const std::system_error &) {
    // The threads that started serve; the caller does the rest.
  }
  // If 3 of 7 helpers start, threads becomes 4.
  threads = int(pool.size()) + 1;
}

void CBandWorkers::Serve(int thread) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock);
      // Comparing generation with seen keeps a helper from rejoining a job it has finished.
      wakes[thread - 1].wait(hold, [&] { return stopping || (generation != seen && thread <= asked); });
      if (stopping) return;
      seen = generation;
    }
    Work(thread);
    bool last;
    {
      std::lock_guard<std::mutex> hold(lock);
      last = --busy == 0;
    }
    if (last) finished.notify_one();
  }
}

void CBandWorkers::Work(int thread) {
  // Relaxed order suffices: the counter only makes parts unique, while the lock publishes the
  // job's fields.
  for (int part; (part = nextPart.fetch_add(1, std::memory_order_relaxed)) < partCount;) (*current)(part, thread);
}

void CBandWorkers::Run(int parts, const std::function<void(int part, int thread)> &job) {
  if (parts <= 0) return;
  if (threads > 1 && pool.empty() && parts > 1) Start();
  if (pool.empty() || parts == 1) {
    for (int part = 0; part < parts; ++part) job(part, 0);
    return;
  }
  // Only as many helpers as there are parts beside the caller's.
  const int helpers = std::min(int(pool.size()), parts - 1);
  {
    std::lock_guard<std::mutex> hold(lock);
    current = &job;
    partCount = parts;
    nextPart.store(0, std::memory_order_relaxed);
    asked = helpers;
    busy = helpers;
    ++generation;
  }
  for (int t = 0; t < helpers; ++t) wakes[t].notify_one();
  Work(0);
  std::unique_lock<std::mutex> hold(lock);
  // Parts may be all taken yet still running, and helpers still use job through current.
  finished.wait(hold, [&] { return busy == 0; });
  current = nullptr;
}
