// The GUID values of the native media types; on Windows they come from the
// system's strmiids library.
#include "platform/dshow/native/MediaTypes.h"

namespace {
// Every FOURCC subtype shares these last 12 bytes; Data1 holds the four
// characters in little-endian order.
constexpr GUID Fourcc(uint32_t data1) {
  // The braces fill Data1, Data2, Data3 and Data4 in that order, so two types built here differ in
  // Data1 alone.
  return {data1, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// The stream type and the RGB subtypes from 8 to 32 bits share this other tail, and their Data1 is
// a plain number rather than four characters.
constexpr GUID E436(uint32_t data1) {
  return {data1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
}
} // namespace

// MediaTypes.h declares each of these constants extern. Without that declaration in view, a
// namespace-scope const would be local to this file and other files would fail to link.
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// The low byte comes first: 0x76, 0x69, 0x64, 0x73 read 'v', 'i', 'd', 's'.
const GUID MEDIATYPE_Video = Fourcc(0x73646976);  // 'vids'
const GUID MEDIATYPE_Audio = Fourcc(0x73647561);  // 'auds'
const GUID MEDIATYPE_Stream = E436(0xE436EB83);
const GUID MEDIASUBTYPE_RGB8 = E436(0xE436EB7A);
const GUID MEDIASUBTYPE_RGB565 = E436(0xE436EB7B);
const GUID MEDIASUBTYPE_RGB555 = E436(0xE436EB7C);
const GUID MEDIASUBTYPE_RGB24 = E436(0xE436EB7D);
const GUID MEDIASUBTYPE_RGB32 = E436(0xE436EB7E);
const GUID MEDIASUBTYPE_ARGB32 = {0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}};
const GUID MEDIASUBTYPE_RGB32_D3D_DX7_RT = Fourcc(0x32335237);  // '7R32'
const GUID MEDIASUBTYPE_AYUV = Fourcc(0x56555941);
const GUID MEDIASUBTYPE_UYVY = Fourcc(0x59565955);
const GUID MEDIASUBTYPE_Y411 = Fourcc(0x31313459);
const GUID MEDIASUBTYPE_Y211 = Fourcc(0x31313259);
const GUID MEDIASUBTYPE_YUY2 = Fourcc(0x32595559);
const GUID MEDIASUBTYPE_YVYU = Fourcc(0x55595659);
const GUID MEDIASUBTYPE_IF09 = Fourcc(0x39304649);
const GUID MEDIASUBTYPE_YV12 = Fourcc(0x32315659);
const GUID MEDIASUBTYPE_YVU9 = Fourcc(0x39555659);
const GUID MEDIASUBTYPE_IYUV = Fourcc(0x56555949);
// Data1 is the wave format tag here, equal to WAVE_FORMAT_PCM, and not four characters.
const GUID MEDIASUBTYPE_PCM = Fourcc(0x00000001);
const GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
const GUID FORMAT_VideoInfo2 = {0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
// Differs from FORMAT_VideoInfo only in the last digit of Data1, so a comparison has to include
// Data1.
const GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
