/*
 * Measures GIF frames and words the warnings about them. ShapeOfFrame parses a file's bytes into a
 * few plain numbers, so that NotesOnLaterFrame can compare two frames without either file.
 * NoteOnDelay stands apart and looks at the duration alone. The notes are returned as text, and
 * printing them is left to the caller.
 */
#include "tools/common/FrameNotes.h"

#include <cstdio>

#include "gifmux/GifBlock.h"
#include "gifmux/GifFile.h"
#include "gifmux/GifFormat.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"

FrameShape ShapeOfFrame(const uint8_t *data, uint32_t length) {
  FrameShape shape;
  CGifFile file;
  // Bytes that do not parse, or hold no image, keep the default shape, whose zeros raise no note
  // on a later frame.
  if (!file.Parse(data, length) || !file.FirstImage()) return shape;
  shape.gif = true;
  shape.screenWidth = file.width;
  shape.screenHeight = file.height;
  for (int32_t i = 0; i < file.blocks.Count(); ++i) {
    if (static_cast<const CGifBlock *>(file.blocks.At(i))->introducer == gif::kImageIntroducer) ++shape.images;
  }
  const CGifImageDescriptor *image = file.FirstImage();
  shape.right = uint32_t(image->left) + image->width;
  shape.bottom = uint32_t(image->top) + image->height;
  return shape;
}

std::string NotesOnLaterFrame(const char *tool, const FrameShape &first, const FrameShape &later, size_t number,
                              const std::string &name) {
  std::string notes;
  const std::string frame = std::string(tool) + ": frame " + std::to_string(number) + " (" + name + ")";
  if (later.images > 1) {
    notes += frame + " holds " + std::to_string(later.images) + " images: only its first image is used\n";
  }
  // The ends are exclusive: left 10 and width 90 give 100, which just fits a screen 100 wide,
  // while 101 is noted.
  if (later.right > first.screenWidth || later.bottom > first.screenHeight) {
    notes += frame + " reaches " + std::to_string(later.right) + "x" + std::to_string(later.bottom) +
             ", past the first frame's " + std::to_string(first.screenWidth) + "x" +
             std::to_string(first.screenHeight) + " screen: decoders cut it there\n";
  }
  return notes;
}

std::string NoteOnDelay(const char *tool, int64_t frameUnits) {
  // The longest delay a graphic control extension holds, in 100 ns units.
  CGifGraphicControl longest;
  // Far past the limit, so that DelayHundredths answers with its largest value. 65535 hundredths
  // of 100000 units each make 6553500000, hence the 64-bit product.
  longest.delay = 1e9;
  const int64_t longestUnits = int64_t(longest.DelayHundredths()) * 100000;
  // Browsers show a delay of 0 or 1 hundredth as 10 hundredths.
  const int64_t shortestShownUnits = 200000;
  char note[200];
  // A frame of 150000 units (15 ms) is noted, one of exactly 200000 (20 ms) is not.
  if (frameUnits < shortestShownUnits) {
    std::snprintf(note, sizeof note,
                  "%s: frames of %g ms are shorter than browsers show: they show a delay under 20 ms as 100 ms\n",
                  tool, frameUnits * 1e-4);
    return note;
  }
  if (frameUnits <= longestUnits) return "";
  std::snprintf(note, sizeof note, "%s: frames of %g s are longer than a GIF frame can last: they last %g s\n", tool,
                frameUnits * 1e-7, longestUnits * 1e-7);
  return note;
}
