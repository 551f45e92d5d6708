// How far each pixel on screen lies from its source, in grades: a
// logarithmic scale of the squared RGB distance, four steps an octave (0
// exact, 1 to 3 those distances, then 4 at 4 to 5, 5 at 6 to 7 ...). A
// later frame takes the still pixels shown worst along with its changes,
// so that over a few frames a still picture comes close to exact, each
// frame's palette new colours for what is left. The encoder grades a pixel
// wherever it maps one; a still pixel keeps its grade, so that still areas
// are not measured again every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "palette/ZeroedArray.h"

class CShownError {
 public:
  static constexpr int kGrades = 68;  // the largest squared distance, 3 x 255², grades 67

  static uint8_t Grade(int distance2) {
    if (distance2 < 4) return uint8_t(distance2);
    const int top = 31 - __builtin_clz(unsigned(distance2));
    return uint8_t(4 * (top - 1) + ((distance2 >> (top - 2)) & 3));
  }

  // Whether any of 8 grades is at least grade (1 to 255).
  static bool AnyReaches(const uint8_t *grades, int grade) {
    uint64_t eight;
    std::memcpy(&eight, grades, sizeof eight);
    // Each byte's bit 7 set where it is at least grade (all below 128).
    const uint64_t below = 0x0101010101010101u * uint64_t(128 - grade);
    return ((eight + below) & 0x8080808080808080u) != 0;
  }

  // Whether a pixel whose source is still is taken from grade from (1 to
  // 127) on, its source unmoved for settledFrames frames up to this one
  // (frame: the low byte of its number).
  static bool Takes(uint8_t grade, uint8_t movedAt, int from, uint8_t frame, int settledFrames) {
    return grade >= from && uint8_t(frame - movedAt) >= settledFrames;
  }

  // Calls visit(x, grade, color) for each pixel of row y that Takes,
  // whose source (row, BGRA) is as it was (before, alpha aside); stops at
  // the first visit that returns false, and says whether none did.
  template <typename Visit>
  bool ForEachTaken(int y, int width, const uint8_t *row, const uint32_t *before, int from, uint8_t frame,
                    int settledFrames, Visit visit) const {
    const size_t start = size_t(y) * size_t(width);
    const uint8_t *graded = grades.get() + start, *moved = moves.get() + start;
    for (int x = 0; x < width; ++x) {
      if (x + 8 <= width && !AnyReaches(graded + x, from)) {
        x += 7;
        continue;
      }
      if (!Takes(graded[x], moved[x], from, frame, settledFrames)) continue;
      uint32_t color;
      std::memcpy(&color, row + size_t(x) * 4, sizeof color);
      color &= 0xFFFFFFu;
      if (color == (before[x] & 0xFFFFFFu) && !visit(x, graded[x], color)) return false;
    }
    return true;
  }

  // The lowest grade, no lower than floor, that at most budget of the
  // pixels counted by grade reach, best first: the pixels a frame takes.
  // Where more than budget share the worst grade, that grade; 0 where no
  // pixel reaches floor.
  static int Threshold(const uint64_t counts[kGrades], uint64_t budget, int floor);
  // The least squared error that the pixels counted by grade hold from
  // grade from on.
  static uint64_t LeastError(const uint64_t counts[kGrades], int from);

  // Grades for a picture of this many pixels, all 0, and none kept yet;
  // false when out of memory.
  bool Allocate(size_t pixels);
  uint8_t *Grades(int y, int width) { return grades.get() + size_t(y) * size_t(width); }
  // The frame (the low byte of its number) at which each pixel's source
  // last moved.
  uint8_t *Moves(int y, int width) { return moves.get() + size_t(y) * size_t(width); }

  // Whether the grades are those of the picture on screen: the encoder
  // kept them over every frame since the last whole one.
  bool kept = false;

 private:
  ZeroedArray<uint8_t> grades, moves;
  size_t size = 0;
};
