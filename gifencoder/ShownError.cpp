/*
 * Sizes the picture's arrays and reads counts of pixels by error grade, to choose where refining
 * starts and to bound the error it meets.
 */
#include "gifencoder/ShownError.h"

bool CShownError::Allocate(int newWidth, int newHeight) {
  kept = false;
  if (newWidth == width && newHeight == height && grades && moves) return true;
  grades.reset();
  moves.reset();
  width = height = blocks = 0;
  const int newBlocks = (newWidth + kBlock - 1) / kBlock;
  grades = AllocateZeroed<uint8_t>(size_t(newWidth) * size_t(newHeight));
  moves = AllocateZeroed<uint8_t>(size_t(newBlocks) * size_t(newHeight));
  if (!grades || !moves) return false;
  width = newWidth;
  height = newHeight;
  blocks = newBlocks;
  return true;
}

int CShownError::Threshold(const uint64_t counts[kGrades], uint64_t budget, int floor) {
  uint64_t reaching = 0;
  for (int grade = kGrades - 1; grade >= floor; --grade) {
    // With a budget of 100 and counts of 60 at grade 10 and 50 at grade 9, taking grade 9 would
    // make 110, so 10 is returned.
    if (reaching + counts[grade] > budget) return reaching ? grade + 1 : grade;
    reaching += counts[grade];
  }
  return reaching ? floor : 0;
}

uint64_t CShownError::LeastError(const uint64_t counts[kGrades], int from) {
  uint64_t error = 0;
  for (int grade = from; grade < kGrades; ++grade) {
    // The lowest distance that Grade maps here: grade 9 gives 5 << 1 = 10.
    const uint64_t least = grade < 4 ? uint64_t(grade) : uint64_t(4 + (grade & 3)) << (grade / 4 - 1);
    error += counts[grade] * least;
  }
  return error;
}
