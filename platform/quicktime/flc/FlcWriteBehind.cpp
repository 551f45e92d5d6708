/*
 * Passes one job at a time from an owner thread to a worker through a single job slot and a single
 * result slot, guarded by one mutex. busy marks the slot as taken, and one condition variable
 * wakes whichever side is waiting for it to change. Each Start therefore needs its Wait before the
 * next.
 */
#include "platform/quicktime/flc/FlcWriteBehind.h"

#include <system_error>
#include <utility>

CFlcWriteBehind::~CFlcWriteBehind() {
  if (!thread.joinable()) return;
  {
    std::unique_lock<std::mutex> hold(mutex);
    ending = true;
  }
  changed.notify_all();
  thread.join();
}

bool CFlcWriteBehind::Start(std::function<FlcStatus()> next) {
  if (!thread.joinable()) {
    try {
      thread = std::thread(&CFlcWriteBehind::Run, this);
    } catch (const std::system_error &) {
      return false;
    }
  }
  {
    std::unique_lock<std::mutex> hold(mutex);
    job = std::move(next);
    busy = true;
  }
  changed.notify_all();
  return true;
}

FlcStatus CFlcWriteBehind::Wait() {
  std::unique_lock<std::mutex> hold(mutex);
  changed.wait(hold, [this] { return !busy; });
  const FlcStatus status = result;
  result = FlcStatus::ok;
  return status;
}

void CFlcWriteBehind::Run() {
  std::unique_lock<std::mutex> hold(mutex);
  for (;;) {
    changed.wait(hold, [this] { return busy || ending; });
    // A job already handed over is run before ending is obeyed.
    if (!busy) return;
    std::function<FlcStatus()> work = std::move(job);
    job = nullptr;
    hold.unlock();
    const FlcStatus status = work();
    hold.lock();
    result = status;
    busy = false;
    changed.notify_all();
  }
}
