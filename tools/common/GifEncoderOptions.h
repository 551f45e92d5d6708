// The options of what the GIF frame encoder makes, read one way by every
// tool that drives it (gifenc, ./animux gif): --width W, --height H,
// --fps-max FPS and --dither none|ordered|diffusion, each with a value.
#pragma once
#include <string>

#include "gifencoder/GifFrameEncoder.h"
#include "support/FrameClock.h"

struct GifEncoderOptions {
  // The GIF's size; 0 follows the other side's scale (both 0: the input's).
  int outputWidth = 0, outputHeight = 0;
  // The most frames a second kept, when capRate.
  bool capRate = false;
  CFrameClock cap;
  GifDither dither = GifDither::none;
};

// Whether argument names one of the options.
bool IsGifEncoderOption(const std::string &argument);

// Reads the value of option (one IsGifEncoderOption names) into *options; false, with *error naming the option
// and the value, for a value it does not take.
bool TakeGifEncoderOption(const std::string &option, const std::string &value, GifEncoderOptions *options,
                          std::string *error);

// The GIF's size for frames of width x height under options; false, with
// *error saying so, when it is larger than GIF allows.
bool FitGifSize(const GifEncoderOptions &options, int width, int height, int *gifWidth, int *gifHeight,
                std::string *error);
