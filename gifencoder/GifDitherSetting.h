// The dither forms as IGifFrameEncoderSettings3 carries them, both ways:
// hosts set the interface's value, the filter turns it back into the
// encoder's form.
#pragma once

#include "animux/GifFrameEncoderInterfaces.h"
#include "gifencoder/GifFrameEncoder.h"

// The GIF_FRAME_ENCODER_DITHER_ value of a form.
inline LONG GifDitherSetting(GifDither dither) {
  switch (dither) {
    case GifDither::ordered:
      return GIF_FRAME_ENCODER_DITHER_ORDERED;
    case GifDither::diffusion:
      return GIF_FRAME_ENCODER_DITHER_DIFFUSION;
    case GifDither::none:
      break;
  }
  return GIF_FRAME_ENCODER_DITHER_NONE;
}

// The form of a GIF_FRAME_ENCODER_DITHER_ value; false for a value the
// interface does not name.
inline bool ReadGifDitherSetting(LONG setting, GifDither *dither) {
  switch (setting) {
    case GIF_FRAME_ENCODER_DITHER_NONE:
      *dither = GifDither::none;
      return true;
    case GIF_FRAME_ENCODER_DITHER_ORDERED:
      *dither = GifDither::ordered;
      return true;
    case GIF_FRAME_ENCODER_DITHER_DIFFUSION:
      *dither = GifDither::diffusion;
      return true;
    default:
      return false;
  }
}
