// When each frame of a video is shown in an animated GIF: a frame lasts
// until the next one starts, whatever stop time the upstream gave it (some
// splitters stamp a 24 fps frame 40 ms long), and no frame is shown for
// less than two hundredths, since browsers show a delay of 0 or 1 as 10.
// Above 50 frames a second frames are therefore left out, evenly, and the
// clip keeps its length. A frame-rate cap lowers that ceiling: a frame is
// kept only once a tick of the cap's clock has passed since the one before
// (the first frame to start at or after each tick), so that the frames are
// left out evenly and the kept ones last for those left out. Each frame is
// decided as it arrives, so a streaming filter and a tool reading a file
// keep the same frames. Hundredths are counted as the mux counts them:
// each end rounded on the stream's clock, from the first frame's start.
#pragma once

#include <cstdint>

#include "support/FrameClock.h"

class CFrameShowTimes {
 public:
  // The shortest delay written, in hundredths.
  static constexpr int kShortestDelay = 2;

  enum class Arrival {
    first,    // nothing is held: hold the new frame
    follows,  // the held frame ends where the new one starts; hold the new one
    gap,      // a discontinuity or a start before the held one's: the held
              // frame ends at HeldEnd(); hold the new one
    leftOut   // the held frame would last under kShortestDelay, or the cap's
              // next tick is still to come: LeaveOut the new frame, the held
              // one lasts on
  };

  // At most one frame a tick of cap (its frames a second; rates up to
  // 1,000,000 frames in 1,000,000 s), from the next frame on; null for no
  // cap but the shortest delay's. Ticks count from the stream's first frame.
  void SetMaxRate(const CFrameClock *cap);

  // A new stream: the next frame held sets its clock's zero.
  void StartStream();
  // What becomes of a frame that starts at `start` (100 ns units).
  Arrival Classify(int64_t start, bool discontinuity) const;
  // Holds a frame shown from start; ownStop is where it ends when no frame
  // follows it.
  void Hold(int64_t start, int64_t ownStop);
  // The frame classified leftOut, which would have ended at ownStop: the
  // held frame lasts over its time.
  void LeaveOut(int64_t ownStop);
  // Nothing is held any more: the held frame went out, or was dropped.
  void Release();

  bool Holding() const { return holding_; }
  int64_t HeldStart() const { return heldStart_; }
  // Where the held frame ends when no frame follows: its own stop (or the
  // last one left out after it), or later so that it lasts kShortestDelay.
  int64_t HeldEnd() const;
  // The delay in hundredths of the held frame ending at stop.
  uint16_t HeldDelay(int64_t stop) const;

 private:
  // The first tick of the cap after `hundredths` from the origin, in
  // hundredths from the origin.
  int64_t TickAfter(int64_t hundredths) const;

  bool hasOrigin_ = false;
  int64_t origin_ = 0;
  bool holding_ = false;
  int64_t heldStart_ = 0, heldStop_ = 0;
  bool capped_ = false;
  CFrameClock cap_;
  // Where the cap next lets a frame in, in hundredths from the origin.
  int64_t nextTick_ = 0;
};
