// Places timed true-colour frames on the FLC's fixed time grid and hands
// them, quantised, to the encoder. The grid's period (the file's speed) is
// the first frame's duration in whole milliseconds (split into equal parts
// of at most 2 s, the slowest that decoders accept); each slot of the grid
// shows the latest frame that starts at or before it (rounded to the nearest
// slot), a held picture becomes empty frames, and the last frame lasts until
// its end, so that the file plays as long as its frames. The first frames
// are held back (the look-ahead) until the quantiser has learnt them all,
// so that the palette is chosen from more than the first picture.
//
// Below full quality, pixels whose colour lies within a tolerance of the
// colour on screen keep it (palette/KeepShownColors.h). With a data rate,
// a frame that would take more than the rate leaves it (FlcRateBudget.h)
// is tried again with higher tolerances and, as a last resort, becomes an
// empty frame that holds the picture before.
//
// At full quality without a rate, a picture is coded and written on a
// thread of its own while the next one is mapped to the palette (nothing
// the coding does feeds the mapping then); only where the format's limits
// could be reached, and for the first picture, it is written in line, so
// that the file is the same byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "palette/ColorQuantizer.h"
#include "platform/quicktime/flc/FlcEncoder.h"
#include "platform/quicktime/flc/FlcWriteBehind.h"
#include "platform/quicktime/flc/FlcRateBudget.h"
#include "platform/quicktime/flc/TimedFrame.h"

class CFlcVideoWriter {
 public:
  // A width or height of 0 takes the first frame's. fallbackFrameRate
  // (frames per second, may be 0) sets the speed when the frames carry no
  // durations. lookAheadFrames: how many frames to hold back at most (0 or
  // 1: none; the quantiser then learns the first picture alone).
  CFlcVideoWriter(CByteSink &sink, CColorQuantizer &quantizer, int width, int height,
                  double fallbackFrameRate, uint32_t dosTime = 0, size_t lookAheadFrames = 0);

  // Before the first frame. levels: 0 (every change shows, the default)
  // to 255; see palette/QualityTolerance.h.
  void SetTolerance(int levels) { tolerance = levels; }
  // Before the first frame; 0 (the default): no limit.
  void SetDataRate(uint32_t bytesPerSecond) { dataRate = bytesPerSecond; }

  // A frame of another size than the file's is placed at the top left,
  // cropped or padded with black.
  FlcStatus AddFrame(const TimedFrame &frame);

  // Writes what is held back and pending, the final holds, the ring frame
  // and the header. Once it returns, or once AddFrame has returned a
  // failure, nothing is written behind any more.
  FlcStatus Finish();

  bool HasFrames() const { return !held.empty() || placed; }
  uint32_t SpeedMs() const { return speedMs; }

 private:
  struct HeldFrame {
    std::unique_ptr<uint8_t[]> bgra;  // at the file's size
    double startMs, durationMs;
  };

  FlcStatus AddFrameInLine(const TimedFrame &frame);
  FlcStatus FinishInLine();
  FlcStatus StartFile(const TimedFrame &frame);
  FlcStatus HoldBack(const TimedFrame &frame);
  FlcStatus Release();
  FlcStatus Place(const TimedFrame &frame);
  void CopyPlaced(const TimedFrame &frame, uint8_t *bgra) const;
  void DecideSpeed(double secondStartMs);
  int64_t SlotOf(double relativeMs) const;
  FlcStatus FlushPending();
  FlcStatus QuantizeIntoPending(const TimedFrame &frame);
  FlcStatus WritePending();
  FlcStatus WriteWithinRate();
  FlcStatus RefreshBand(size_t step, uint64_t limit);
  FlcStatus AddHold();
  bool CanWriteBehind() const;
  FlcStatus WrittenBehind();
  bool HasBudget();
  bool Keeps() const { return tolerance > 0 || dataRate > 0; }

  CFlcEncoder encoder;
  CColorQuantizer &quantizer;
  int width, height;
  double fallbackFrameRate;
  uint32_t dosTime;
  bool started = false;
  size_t lookAhead;
  std::vector<HeldFrame> held;
  bool released = false;  // the look-ahead is over
  std::unique_ptr<uint8_t[]> pending;  // indices of the picture not yet written
  std::unique_ptr<uint8_t[]> canvas;   // BGRA, for frames of another size
  bool pendingValid = false;
  bool placed = false;  // a picture was placed (pending or written)
  std::unique_ptr<uint8_t[]> behind;  // the picture being written behind
  int64_t pendingSlot = 0;
  double firstStartMs = 0, firstDurationMs = 0, endMs = 0;
  uint32_t speedMs = 0;  // 0 until decided
  bool full = false;     // the format's limits were reached: no more frames
  int tolerance = 0;
  uint32_t dataRate = 0;  // bytes per second
  // While keeping: each pending pixel's squared distance from the colour on
  // screen, and the picture with the close ones kept.
  std::unique_ptr<uint16_t[]> distances;
  std::unique_ptr<uint8_t[]> kept;
  bool distancesValid = false;
  std::unique_ptr<CFlcRateBudget> budget;
  int refreshRow = 0;  // where the next band of a picture too busy for the rate begins
  // Last: it ends (waiting for its job) before what the job uses goes.
  CFlcWriteBehind writeBehind;
};
