// gifenc's command line: gifenc -s WxH -r FPS [--loop] [-q PERCENT]
// [--width W] [--height H] [--fps-max FPS] [--dither FORM] -o OUT.gif [INPUT|-]
#pragma once
#include <string>

#include "tools/common/GifEncoderOptions.h"
#include "tools/common/RawVideoCommandLine.h"

struct GifencOptions : RawVideoOptions, GifEncoderOptions {
  bool loop = false;
};

extern const char *const kGifencUsage;

// False with a message for the user when the arguments are not usable.
bool ParseCommandLine(int argc, const char *const *argv, GifencOptions *options, std::string *error);
