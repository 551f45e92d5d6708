#include "gifencoder/BandWorkers.h"

#include <algorithm>
#include <system_error>

CBandWorkers::CBandWorkers()
    : threads(std::max(1, std::min(kMostThreads, int(std::thread::hardware_concurrency())))) {}

CBandWorkers::~CBandWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread &t : pool) t.join();
}

void CBandWorkers::Start() {
  try {
    for (int t = 1; t < threads; ++t) pool.emplace_back(&CBandWorkers::Serve, this, t);
  } catch (const std::system_error &) {
    // The threads that started serve; the caller does the rest.
  }
  threads = int(pool.size()) + 1;
}

void CBandWorkers::Serve(int thread) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [&] { return stopping || generation != seen; });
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
  for (int part; (part = nextPart.fetch_add(1, std::memory_order_relaxed)) < partCount;) (*current)(part, thread);
}

void CBandWorkers::Run(int parts, const std::function<void(int part, int thread)> &job) {
  if (parts <= 0) return;
  if (threads > 1 && pool.empty() && parts > 1) Start();
  if (pool.empty() || parts == 1) {
    for (int part = 0; part < parts; ++part) job(part, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    current = &job;
    partCount = parts;
    nextPart.store(0, std::memory_order_relaxed);
    busy = int(pool.size());
    ++generation;
  }
  wake.notify_all();
  Work(0);
  std::unique_lock<std::mutex> hold(lock);
  finished.wait(hold, [&] { return busy == 0; });
  current = nullptr;
}
