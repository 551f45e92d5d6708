// DirectShow media types for native builds, with Windows' field order and
// packing so that format blocks built on either side mean the same bytes.
#pragma once

#include "platform/win32/native/Types.h"

struct IUnknown;

// A header plus a separately allocated format block. formattype tells which structure pbFormat
// points to, so check it, and cbFormat, before casting the pointer.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown *pUnk;
  // Bytes at pbFormat. This can exceed the plain structure, for example when a WAVEFORMATEX is
  // followed by its cbSize extra bytes.
  ULONG cbFormat;
  BYTE *pbFormat;
};

// The fields add up to 40 bytes, the value biSize carries for this plain form of the header.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // For RGB pictures a positive height means bottom-up rows and a negative one top-down rows, so
  // take the absolute value before computing sizes.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // In units of 100 ns: 25 frames a second is 400000.
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

// Starts like VIDEOINFOHEADER, but the added fields move bmiHeader from offset 48 to offset 72.
// Reading one structure as the other gives a wrong picture size, so choose by formattype.
struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  // Two names for the same four bytes, so writing one changes the other.
  union {
    DWORD dwControlFlags;
    DWORD dwReserved1;
  };
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};

// Byte-packed on Windows: 18 bytes, cbSize directly followed by any extra.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  // For PCM this is channels times bits per sample over 8: 16-bit stereo gives 4, and at 44100 Hz
  // nAvgBytesPerSec is then 176400.
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)

#define WAVE_FORMAT_PCM 1
#define BI_RGB 0

extern const GUID GUID_NULL;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIATYPE_Stream;
extern const GUID MEDIASUBTYPE_RGB8;
extern const GUID MEDIASUBTYPE_RGB555;
extern const GUID MEDIASUBTYPE_RGB565;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID MEDIASUBTYPE_ARGB32;
extern const GUID MEDIASUBTYPE_RGB32_D3D_DX7_RT;
extern const GUID MEDIASUBTYPE_AYUV;
extern const GUID MEDIASUBTYPE_UYVY;
extern const GUID MEDIASUBTYPE_Y411;
extern const GUID MEDIASUBTYPE_Y211;
extern const GUID MEDIASUBTYPE_YUY2;
extern const GUID MEDIASUBTYPE_YVYU;
extern const GUID MEDIASUBTYPE_IF09;
extern const GUID MEDIASUBTYPE_YV12;
extern const GUID MEDIASUBTYPE_YVU9;
extern const GUID MEDIASUBTYPE_IYUV;
extern const GUID MEDIASUBTYPE_PCM;
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_VideoInfo2;
extern const GUID FORMAT_WaveFormatEx;
