// Which still pixels a frame refines. Kept over the frames: when each
// block of 8 pixels of a row last saw its source move (one store where a
// pixel is mapped anyway, none for still areas), so that only settled
// blocks are measured. For a refining frame: how far each pixel on screen
// lies from its source, in grades, a logarithmic scale of the squared RGB
// distance, four steps an octave (0 exact or not taken, 1 to 3 those
// distances, then 4 at 4 to 5, 5 at 6 to 7 ...), counted so that the
// frame takes the worst first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "palette/ZeroedArray.h"

class CShownError {
 public:
  static constexpr int kGrades = 68;  // the largest squared distance, 3 x 255², grades 67
  static constexpr int kBlock = 8;    // pixels of a row whose moves are kept as one

  static uint8_t Grade(int distance2) {
    if (distance2 < 4) return uint8_t(distance2);
    const int top = 31 - __builtin_clz(unsigned(distance2));
    return uint8_t(4 * (top - 1) + ((distance2 >> (top - 2)) & 3));
  }

  // Whether any of 8 grades is at least grade (1 to 127).
  static bool AnyReaches(const uint8_t *grades, int grade) {
    uint64_t eight;
    std::memcpy(&eight, grades, sizeof eight);
    // Each byte's bit 7 set where it is at least grade (all below 128).
    const uint64_t below = 0x0101010101010101u * uint64_t(128 - grade);
    return ((eight + below) & 0x8080808080808080u) != 0;
  }

  // The lowest grade, no lower than floor, that at most budget of the
  // pixels counted by grade reach, best first: the pixels a frame takes.
  // Where more than budget share the worst grade, that grade; 0 where no
  // pixel reaches floor.
  static int Threshold(const uint64_t counts[kGrades], uint64_t budget, int floor);
  // The least squared error that the pixels counted by grade hold from
  // grade from on.
  static uint64_t LeastError(const uint64_t counts[kGrades], int from);

  // For a picture of width x height pixels; false when out of memory.
  bool Allocate(int width, int height);
  uint8_t *Grades(int y) { return grades.get() + size_t(y) * size_t(width); }
  // The frame (the low byte of its number) at which each block of row y
  // last moved.
  uint8_t *Moves(int y) { return moves.get() + size_t(y) * size_t(blocks); }
  // Every block moved at frame: the moves were not kept.
  void MoveAll(uint8_t frame) { std::memset(moves.get(), frame, size_t(blocks) * size_t(height)); }

  // Whether the moves are kept: by every frame since the last whole one.
  bool kept = false;

 private:
  ZeroedArray<uint8_t> grades, moves;
  int width = 0, height = 0, blocks = 0;
};
