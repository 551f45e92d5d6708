/*
 * Builds the media type for GIF frames, with a video format block that carries picture size and
 * frame duration.
 */
#include "gifmux/GifFrameMediaType.h"

#include "animux/AnimatedGifInterfaces.h"

bool MakeGifFrameMediaType(LONG width, LONG height, REFERENCE_TIME frameDuration, bool temporal, CMediaType *type) {
  type->Reset();
  type->SetType(MEDIATYPE_Video);
  type->SetSubtype(MEDIASUBTYPE_GifFrame);
  type->SetFormatType(FORMAT_VideoInfo);
  auto *format = reinterpret_cast<VIDEOINFOHEADER *>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // On failure the type already has its major type, subtype and format type but no usable format
  // block, so callers must check the result.
  if (!format) return false;
  format->AvgTimePerFrame = frameDuration;
  format->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format->bmiHeader.biWidth = width;
  format->bmiHeader.biHeight = height;
  format->bmiHeader.biPlanes = 1;
  format->bmiHeader.biBitCount = 8;
  // Each sample is a GIF file of its own size.
  type->bFixedSizeSamples = FALSE;
  type->bTemporalCompression = temporal ? TRUE : FALSE;
  // Zero goes with bFixedSizeSamples being FALSE: there is no common size to state.
  type->lSampleSize = 0;
  return true;
}
