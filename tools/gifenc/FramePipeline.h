// Works on one frame on a thread of its own while the caller reads the
// next: reading raw video is a quarter of gifenc's time on screen
// recordings, and the encoder has its own threads beside.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CFramePipeline {
 public:
  // work(frame, number) is called for each frame handed over, in order,
  // on the pipeline's thread (or the caller's, where no thread could
  // start); false from it stops the pipeline.
  using Work = std::function<bool(const uint8_t *frame, int64_t number)>;
  explicit CFramePipeline(Work work);
  // Waits for the frame in hand and joins the thread.
  virtual ~CFramePipeline();
  CFramePipeline(const CFramePipeline &) = delete;
  CFramePipeline &operator=(const CFramePipeline &) = delete;

  // Hands frame over once the one before is done (the caller may then
  // reuse that one's memory); false when a work call has returned false
  // (this frame is then not worked on).
  bool Submit(const uint8_t *frame, int64_t number);
  // Waits for the frame handed over; false when a work call returned false.
  bool Finish();

 private:
  void Serve();

  Work work;
  std::mutex lock;
  std::condition_variable changed;
  const uint8_t *handed = nullptr;  // the frame being worked on
  int64_t handedNumber = 0;
  bool failed = false, stopping = false;
  std::thread thread;
};
