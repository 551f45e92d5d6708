/*
 * Turns option and value pairs into a GifEncoderOptions, then works out the GIF's size from it. A
 * caller asks IsGifEncoderOption about an argument before handing it with its value to
 * TakeGifEncoderOption. FitGifSize comes last, as it needs both sides' options and the input's
 * size.
 */
#include "tools/common/GifEncoderOptions.h"

#include "gifencoder/FrameScaler.h"
#include "tools/common/RawVideoCommandLine.h"

namespace {

const int kLargestSide = 65535;

struct DitherName {
  const char *name;
  GifDither dither;
};

const DitherName kDitherNames[] = {
    {"none", GifDither::none}, {"ordered", GifDither::ordered}, {"diffusion", GifDither::diffusion}};

// --width or --height: 1 to 65535, a GIF's largest side.
bool TakeSide(const std::string &option, const std::string &value, int *side, std::string *error) {
  long parsed;
  // Checked as a long, before the narrowing to int. 0 is refused here, so it stays free to mean a
  // side that was not given.
  if (!ParseWholeNumber(value.c_str(), &parsed) || parsed < 1 || parsed > kLargestSide) {
    *error = "bad " + option + " '" + value + "' (1 to 65535)";
    return false;
  }
  *side = int(parsed);
  return true;
}

}  // namespace

bool IsGifEncoderOption(const std::string &argument) {
  return argument == "--width" || argument == "--height" || argument == "--fps-max" || argument == "--dither";
}

bool TakeGifEncoderOption(const std::string &option, const std::string &value, GifEncoderOptions *options,
                          std::string *error) {
  if (option == "--width") return TakeSide(option, value, &options->outputWidth, error);
  if (option == "--height") return TakeSide(option, value, &options->outputHeight, error);
  if (option == "--fps-max") {
    if (!CFrameClock::FromRate(value.c_str(), &options->cap)) {
      *error = "bad --fps-max '" + value + "' (" + CFrameClock::kRateForms + ")";
      return false;
    }
    // Set only once the rate has parsed, so cap counts only while this is true.
    options->capRate = true;
    return true;
  }
  // Whatever was not matched above is taken for --dither, so an option IsGifEncoderOption does not
  // name must not get here.
  for (const DitherName &known : kDitherNames) {
    if (value == known.name) {
      options->dither = known.dither;
      return true;
    }
  }
  *error = "bad --dither '" + value + "' (none, ordered or diffusion)";
  return false;
}

bool FitGifSize(const GifEncoderOptions &options, int width, int height, int *gifWidth, int *gifHeight,
                std::string *error) {
  CFrameScaler::FitSize(width, height, options.outputWidth, options.outputHeight, gifWidth, gifHeight);
  // A side that follows the other's scale was never range-checked: 100x1000 with --width 10000
  // asks for a height of 100000. The size is written out even when it is refused.
  if (*gifWidth <= kLargestSide && *gifHeight <= kLargestSide) return true;
  *error = "a GIF of " + std::to_string(*gifWidth) + "x" + std::to_string(*gifHeight) +
           " is larger than GIF allows (65535 a side)";
  return false;
}
