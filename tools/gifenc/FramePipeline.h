// One stage of gifenc's pipeline: works on one item at a time on a thread
// of its own while the caller prepares the next. The frames are read while
// the one before is mapped, and a mapped frame is coded and written while
// the next is mapped (the encoder has its own threads beside).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

template <typename Item>
class CPipelineStage {
 public:
  // work(item, number) is called for each item handed over, in order, on
  // the stage's thread (or the caller's, where no thread could start);
  // false from it stops the stage.
  using Work = std::function<bool(Item *item, int64_t number)>;
  explicit CPipelineStage(Work stageWork) : work(std::move(stageWork)) {
    try {
      thread = std::thread(&CPipelineStage::Serve, this);
    } catch (const std::system_error &) {
      // Submit works on each item itself.
    }
  }
  // Waits for the item in hand and joins the thread.
  virtual ~CPipelineStage() {
    Finish();
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }
  CPipelineStage(const CPipelineStage &) = delete;
  CPipelineStage &operator=(const CPipelineStage &) = delete;

  // Hands item over once the one before is done (the caller may then
  // reuse that one); false when a work call has returned false (this item
  // is then not worked on).
  bool Submit(Item *item, int64_t number) {
    if (!thread.joinable()) {
      failed = failed || !work(item, number);
      return !failed;
    }
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return !handed; });
    if (failed) return false;
    handed = item;
    handedNumber = number;
    changed.notify_all();
    return true;
  }
  // Waits for the item handed over; false when a work call returned false.
  bool Finish() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return !handed; });
    return !failed;
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [&] { return stopping || handed; });
      if (!handed) return;  // stopping, nothing in hand
      Item *item = handed;
      const int64_t number = handedNumber;
      hold.unlock();
      const bool ok = work(item, number);
      hold.lock();
      failed = failed || !ok;
      handed = nullptr;
      changed.notify_all();
    }
  }

  Work work;
  std::mutex lock;
  std::condition_variable changed;
  Item *handed = nullptr;  // the item being worked on
  int64_t handedNumber = 0;
  bool failed = false, stopping = false;
  std::thread thread;
};

// Raw frames, read while the one before is worked on.
using CFramePipeline = CPipelineStage<const uint8_t>;
