/*
 * Passes frames one at a time to a worker thread through a single slot guarded by a mutex. The
 * slot stays filled until the work is done, so a frame's memory must stay valid and unchanged
 * until the next Submit or Finish returns.
 */
#include "tools/gifenc/FramePipeline.h"

#include <system_error>
#include <utility>

CFramePipeline::CFramePipeline(Work frameWork) : work(std::move(frameWork)) {
  try {
    thread = std::thread(&CFramePipeline::Serve, this);
  } catch (const std::system_error &) {
    // Submit works on each frame itself.
  }
}

CFramePipeline::~CFramePipeline() {
  Finish();
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  changed.notify_all();
  if (thread.joinable()) thread.join();
}

void CFramePipeline::Serve() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    changed.wait(hold, [&] { return stopping || handed; });
    if (!handed) return;  // stopping, nothing in hand
    const uint8_t *frame = handed;
    const int64_t number = handedNumber;
    // Work runs unlocked, so that a caller can take the lock and wait on the condition meanwhile.
    hold.unlock();
    const bool ok = work(frame, number);
    hold.lock();
    failed = failed || !ok;
    handed = nullptr;
    changed.notify_all();
  }
}

bool CFramePipeline::Submit(const uint8_t *frame, int64_t number) {
  if (!thread.joinable()) {
    failed = failed || !work(frame, number);
    return !failed;
  }
  std::unique_lock<std::mutex> hold(lock);
  changed.wait(hold, [&] { return !handed; });
  // Tested after the wait, so a failure on frame 4 refuses frame 5.
  if (failed) return false;
  handed = frame;
  handedNumber = number;
  changed.notify_all();
  return true;
}

bool CFramePipeline::Finish() {
  std::unique_lock<std::mutex> hold(lock);
  changed.wait(hold, [&] { return !handed; });
  return !failed;
}
