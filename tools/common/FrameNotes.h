// What a user should hear about frames before they are joined: the
// joining writes a later frame's first image only, at its place on the first
// frame's logical screen, so more images, or an image reaching past that
// screen, are said, not silently lost or clipped; so is a delay the GIF
// cannot hold.
#pragma once
#include <cstdint>
#include <string>

struct FrameShape {
  bool gif = false;      // a GIF file with an image
  uint32_t images = 0;
  uint16_t screenWidth = 0, screenHeight = 0;
  uint32_t right = 0, bottom = 0;  // where the first image ends
};

FrameShape ShapeOfFrame(const uint8_t *data, uint32_t length);

// The notes on a later frame against the stream's first, one line each,
// "tool: " in front and a newline after; empty when there is nothing to say.
std::string NotesOnLaterFrame(const char *tool, const FrameShape &first, const FrameShape &later, size_t number,
                              const std::string &name);

// The note on frames longer than a GIF frame can last (65535 hundredths of
// a second): how long they then last; or on frames shorter than browsers
// show (20 ms). Empty when neither. The frame's duration is in 100 ns units.
std::string NoteOnDelay(const char *tool, int64_t frameUnits);
