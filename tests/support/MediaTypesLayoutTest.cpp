// The native media types must lay out their fields as Windows does, so that a
// format block means the same bytes on every build; the Windows builds check
// the same figures against the system's own headers.
#include "platform/dshow/MediaTypes.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

const bool k64 = sizeof(void *) == 8;

TEST(MediaTypesLayout, MatchesWindows) {
  EXPECT_EQ(sizeof(GUID), 16u);
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, formattype), 44u);
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, pUnk), k64 ? 64u : 60u);
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, pbFormat), k64 ? 80u : 68u);
  EXPECT_EQ(sizeof(AM_MEDIA_TYPE), k64 ? 88u : 72u);
  EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
  EXPECT_EQ(offsetof(VIDEOINFOHEADER, AvgTimePerFrame), 40u);
  EXPECT_EQ(offsetof(VIDEOINFOHEADER, bmiHeader), 48u);
  EXPECT_EQ(sizeof(VIDEOINFOHEADER), 88u);
  EXPECT_EQ(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags), 48u);
  EXPECT_EQ(offsetof(VIDEOINFOHEADER2, bmiHeader), 72u);
  EXPECT_EQ(sizeof(VIDEOINFOHEADER2), 112u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, nSamplesPerSec), 4u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, cbSize), 16u);
  EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
}

} // namespace
