/* The COM surface of "Norvane GIF Frame Encoder": its CLSID and its settings
 * interface. Its output subtype, MEDIASUBTYPE_GifFrame, is the mux's input
 * (animux/AnimatedGifInterfaces.h). */
#pragma once

#include "animux/Com.h"

ANIMUX_GUID(CLSID_GifFrameEncoder, 0x4312E51A, 0xD920, 0x4CD8, 0x8A, 0xE8, 0xED, 0x95, 0x6D, 0x97, 0x2A, 0x66);

/* The property page the filter names through ISpecifyPropertyPages. */
ANIMUX_GUID(CLSID_GifFrameEncoderPropertyPage, 0x1D0779A5, 0x8112, 0x48A7, 0xBB, 0x12, 0xBC, 0x89, 0xC2, 0x77, 0xEE,
            0xE9);

ANIMUX_GUID(IID_IGifFrameEncoderSettings, 0x60D256AD, 0x78F9, 0x4263, 0x91, 0x06, 0xDD, 0x40, 0x56, 0xBC, 0x04,
            0x9A);

/* Quality is a percentage, 0 to 100 (default 100): at 100 every change
 * between frames is written; lower values leave colours that are close to
 * what is on screen alone, for smaller files. A change applies from the
 * next frame on, also while the graph runs. */
#undef INTERFACE
#define INTERFACE IGifFrameEncoderSettings
DECLARE_INTERFACE_(IGifFrameEncoderSettings, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  /* E_INVALIDARG, the setting unchanged, outside 0 to 100. */
  STDMETHOD(SetQuality)(THIS_ LONG percent) PURE;
  STDMETHOD(GetQuality)(THIS_ LONG *percent) PURE;
  END_INTERFACE
};
#undef INTERFACE
