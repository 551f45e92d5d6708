// gifenc's command line: gifenc -s WxH -r FPS [--loop] [-q PERCENT]
// [--width W] [--height H] [--fps-max FPS] [--dither FORM] -o OUT.gif [INPUT|-]
#pragma once
#include <string>

#include "gifencoder/GifFrameEncoder.h"
#include "tools/common/RawVideoCommandLine.h"

struct GifencOptions : RawVideoOptions {
  bool loop = false;
  // The GIF's size; 0 follows the other side's scale (both 0: the input's).
  int outputWidth = 0, outputHeight = 0;
  // The most frames a second kept, when capRate.
  bool capRate = false;
  CFrameClock cap;
  GifDither dither = GifDither::none;
};

extern const char *const kGifencUsage;

// False with a message for the user when the arguments are not usable.
bool ParseCommandLine(int argc, const char *const *argv, GifencOptions *options, std::string *error);
