/* The COM surface of "Norvane GIF Frame Encoder": its CLSID and its settings
 * interfaces. Its output subtype, MEDIASUBTYPE_GifFrame, is the mux's input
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
 * between frames is written, with palettes sized for small files; from 99
 * to 85 the palettes keep more of the picture and still areas are redrawn
 * closer over time (files some 5-19% larger); lower values leave colours
 * that are close to what is on screen alone, for smaller files. A change applies from the next frame on, also while the
 * graph runs. */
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

ANIMUX_GUID(IID_IGifFrameEncoderSettings2, 0x83425534, 0xC9D5, 0x4C0A, 0xB8, 0xEA, 0xA9, 0x15, 0xF8, 0xFB, 0xA6, 0xD6);

/* The settings of IGifFrameEncoderSettings and more, each from the next
 * frame on. SetSharedColorTable nonzero (default 0) tells the encoder that
 * the mux leaves out a later frame's table that equals the first frame's
 * (IAnimatedGifSharedColorTable): a later frame then keeps the first
 * frame's palette while it serves, which costs no table. */
#undef INTERFACE
#define INTERFACE IGifFrameEncoderSettings2
DECLARE_INTERFACE_(IGifFrameEncoderSettings2, IGifFrameEncoderSettings) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
#ifndef __cplusplus
  STDMETHOD(SetQuality)(THIS_ LONG percent) PURE;
  STDMETHOD(GetQuality)(THIS_ LONG *percent) PURE;
#endif
  STDMETHOD(SetSharedColorTable)(THIS_ int shared) PURE;
  STDMETHOD(GetSharedColorTable)(THIS_ int *shared) PURE;
  END_INTERFACE
};
#undef INTERFACE

ANIMUX_GUID(IID_IGifFrameEncoderSettings3, 0x175A1118, 0xDAA4, 0x44F5, 0x9C, 0xC6, 0x67, 0x40, 0x7B, 0xE3, 0xF7, 0xF8);

/* GifFrameEncoderDither: how a colour between two palette entries is shown. */
#define GIF_FRAME_ENCODER_DITHER_NONE 0      /* the nearest entry (default) */
#define GIF_FRAME_ENCODER_DITHER_ORDERED 1   /* a fixed pattern */
#define GIF_FRAME_ENCODER_DITHER_DIFFUSION 2 /* the error spread to the pixels after it */

/* The settings of IGifFrameEncoderSettings2 and more.
 * SetOutputSize: the GIF's size in pixels, 1 to 65535 a side; a side of 0
 * follows the other one's scale (the aspect kept); 0, 0 (default) is the
 * input's size. Frames are shrunk by area averaging. The size is the
 * output's media type and the mux's screen, which cannot change in
 * mid-stream: it is set while the filter is stopped and its output pin
 * unconnected (VFW_E_NOT_STOPPED, VFW_E_ALREADY_CONNECTED otherwise, the
 * size unchanged), and the next output connection takes it. One sample
 * holds a frame's file in a buffer of 4 bytes a pixel, within 2 GiB: at
 * most 536,869,887 pixels (65535 x 8192). A size known when it is set (the
 * input connected, or both sides given) that is larger is refused with
 * E_OUTOFMEMORY, and one whose side the input's aspect makes larger than
 * 65535 with E_INVALIDARG; an input that would make either is refused at
 * connection.
 * SetMaxFrameRate: at most numerator / denominator frames a second (each
 * 1 to 1,000,000), frames left out evenly and the length kept: the first
 * frame to start at or after each tick of that rate is kept, and lasts
 * until the next one kept. A numerator of 0 (default) sets no cap but the
 * one that always holds: no frame is shown under 2 hundredths of a second,
 * so above 50 frames a second frames are left out anyway. From the next
 * frame on, also while the graph runs.
 * SetDither: a GIF_FRAME_ENCODER_DITHER_ value, from the next frame on,
 * also while the graph runs.
 * Each Set returns E_INVALIDARG, the setting unchanged, for a value out of
 * range. */
#undef INTERFACE
#define INTERFACE IGifFrameEncoderSettings3
DECLARE_INTERFACE_(IGifFrameEncoderSettings3, IGifFrameEncoderSettings2) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
#ifndef __cplusplus
  STDMETHOD(SetQuality)(THIS_ LONG percent) PURE;
  STDMETHOD(GetQuality)(THIS_ LONG *percent) PURE;
  STDMETHOD(SetSharedColorTable)(THIS_ int shared) PURE;
  STDMETHOD(GetSharedColorTable)(THIS_ int *shared) PURE;
#endif
  STDMETHOD(SetOutputSize)(THIS_ LONG width, LONG height) PURE;
  STDMETHOD(GetOutputSize)(THIS_ LONG *width, LONG *height) PURE;
  STDMETHOD(SetMaxFrameRate)(THIS_ LONG numerator, LONG denominator) PURE;
  STDMETHOD(GetMaxFrameRate)(THIS_ LONG *numerator, LONG *denominator) PURE;
  STDMETHOD(SetDither)(THIS_ LONG mode) PURE;
  STDMETHOD(GetDither)(THIS_ LONG *mode) PURE;
  END_INTERFACE
};
#undef INTERFACE
