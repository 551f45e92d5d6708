/* The COM surface of the animated GIF mux: its CLSID, its loop and shared
 * colour table settings and the media subtypes of its pins. */
#pragma once

#include "animux/ProgressPosition.h"

ANIMUX_GUID(CLSID_AnimatedGifMux, 0xD1B215F7, 0x1F2A, 0x4045, 0xA8, 0x8A, 0x36, 0xB4, 0x44, 0x22, 0xA9, 0x86);

/* Input subtype under MEDIATYPE_Video: each sample is one complete GIF file. */
ANIMUX_GUID(MEDIASUBTYPE_GifFrame, 0xAC84F6CE, 0xC0B3, 0x47E5, 0xAD, 0x4D, 0x2D, 0x6A, 0x10, 0x21, 0xB7, 0x6A);

/* Output subtype under MEDIATYPE_Stream: the animated GIF89a byte stream. */
ANIMUX_GUID(MEDIASUBTYPE_AnimatedGif, 0x2A0802CB, 0x194E, 0x42C7, 0x9F, 0xAC, 0xC8, 0x0A, 0x71, 0x9F, 0x17, 0x9C);

/* The property page the filter names through ISpecifyPropertyPages. */
ANIMUX_GUID(CLSID_AnimatedGifMuxPropertyPage, 0x0DC6B6ED, 0x5126, 0x44B6, 0xAB, 0xA6, 0x5E, 0x00, 0x2E, 0xED, 0x75,
            0x5B);

ANIMUX_GUID(IID_IAnimatedGifLoop, 0xC3BD0786, 0x7CFE, 0x479D, 0xAF, 0x30, 0x34, 0x51, 0x8F, 0x52, 0x0B, 0x19);

#undef INTERFACE
#define INTERFACE IAnimatedGifLoop
DECLARE_INTERFACE_(IAnimatedGifLoop, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  /* Nonzero: the next stream starts with a looping block that repeats the
   * animation without end. The low 8 bits of flag are kept. */
  STDMETHOD(SetLoop)(THIS_ int flag) PURE;
  STDMETHOD(GetLoop)(THIS_ unsigned char *flag) PURE;
  END_INTERFACE
};
#undef INTERFACE

ANIMUX_GUID(IID_IAnimatedGifSharedColorTable, 0xA1451272, 0x59EE, 0x4CE8, 0xAD, 0xC6, 0x7E, 0xD5, 0x34, 0xC4, 0x59,
            0x96);

/* Nonzero (default 0): a later frame whose colour table equals the stream's
 * global one (the first frame's, entry for entry) is written without a
 * table of its own. Every decoder then shows the same pixels, 768 bytes a
 * frame fewer when the frames share a palette (the frame encoder keeps its
 * first palette while it serves when told to). Read at every frame. */
#undef INTERFACE
#define INTERFACE IAnimatedGifSharedColorTable
DECLARE_INTERFACE_(IAnimatedGifSharedColorTable, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  STDMETHOD(SetShareColorTable)(THIS_ int share) PURE;
  STDMETHOD(GetShareColorTable)(THIS_ int *share) PURE;
  END_INTERFACE
};
#undef INTERFACE
