// Compares what an exported FLC shows with the video frames that were
// delivered for it, by the exporter's time grid: the frames' times in the
// source's 90 kHz units, the period decided from the first frame's duration
// (else the second frame's start, the frame rate, 25 per second; split into
// parts of at most 2 s), each frame in the slot nearest its start after the
// first's, a later delivery into the same or an earlier slot replacing the
// picture still waiting there, and the last frame lasting to its end.
//
// The frame rate a frame without a duration takes is the format's when the
// source answers, which races with a producer that changes it: every rate
// the export saw is a candidate. Pictures are compared only when the
// export's colours fit one palette (the exporter then keeps them exactly).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FlcFileCheck.h"

struct DeliveredFrame {
  std::vector<uint8_t> bgra;  // top-down, width x 4 bytes a row
  int width, height;
  double startSeconds, stopSeconds;
};

class CFlcTimeGridCheck {
 public:
  // `file` has been read (its Check passed); `rates` holds every frame rate
  // the video format had during the export; `full` tells whether the
  // export reported the limit of `maxFrames` frames.
  bool Check(const CFlcFileCheck &file, const std::vector<DeliveredFrame> &frames,
             const std::vector<double> &rates, bool full, int64_t maxFrames);

  std::string error;

 private:
  struct Timed {
    double startMs;
    double durationLowMs, durationHighMs;  // over the candidate rates
  };
  struct Commit {
    int64_t slot;
    size_t frame;
  };

  bool Fail(const std::string &why);
  void TimeFrames(const std::vector<DeliveredFrame> &frames, const std::vector<double> &rates);
  bool SpeedPossible(uint32_t speedMs, const std::vector<DeliveredFrame> &frames,
                     const std::vector<double> &rates) const;
  void Place(uint32_t speedMs);
  bool CheckPictures(const CFlcFileCheck &file, const std::vector<DeliveredFrame> &frames);
  std::vector<uint8_t> Placed(const DeliveredFrame &frame, int width, int height) const;

  std::vector<Timed> timed_;
  std::vector<Commit> commits_;
};
