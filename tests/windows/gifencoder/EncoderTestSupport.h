// What the frame encoder's Windows tests share: pictures, what a GIF frame
// file says about itself, and a chain scripted RGB32 source -> encoder ->
// GIF frame recorder that the test connects, runs and stops itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gifencoder/GifFrameEncoderFilter.h"
#include "platform/dshow/base/ComPtr.h"
#include "tests/windows/common/RecordingSink.h"
#include "tests/windows/common/ScriptedSource.h"
#include "tests/windows/common/VideoTypes.h"
#include "tests/windows/common/WindowsTestSupport.h"

typedef std::vector<uint8_t> Pixels;

// A top-down BGRA picture of smooth colours with some detail; `seed`
// changes it everywhere.
Pixels TestPicture(int width, int height, int seed);
// The picture with a rectangle painted in one colour.
Pixels WithRectangle(Pixels picture, int width, int left, int top, int right, int bottom, uint32_t bgra);
// Rows in the other order: a top-down picture as a bottom-up frame.
Pixels Flipped(const Pixels &picture, int width, int height);

// What one GIF file says of its screen, its image and its graphic control.
struct GifFrameFacts {
  bool parsed = false;
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  bool hasControl = false;
  int disposal = 0;  // the disposal method, 0 to 7
  bool transparent = false;
  int delay = 0;  // hundredths
};
GifFrameFacts ReadGifFrame(const std::vector<uint8_t> &file);

class EncoderChainTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Connects a source of `type` (buffers of `bufferBytes`) -> encoder ->
  // recorder.
  void Connect(const CMediaType &type, LONG bufferBytes);
  HRESULT Pause();
  HRESULT Stop();
  // One sample from start to stop (100 ns units), a sync point as every
  // frame of uncompressed video is; flags as CScriptedSource::Send takes
  // them.
  HRESULT Send(const Pixels &frame, REFERENCE_TIME start, REFERENCE_TIME stop, const AM_MEDIA_TYPE *carried = nullptr,
               DWORD flags = AM_SAMPLE_SPLICEPOINT);
  // End of stream: the encoder sends the frame it holds.
  HRESULT End() { return source_->End(); }
  std::vector<ReceivedSample> Frames() const { return recorder_->Samples(); }
  IGifFrameEncoderSettings *Settings();
  // Null when the encoder has no such interface.
  IGifFrameEncoderSettings3 *Settings3();

  ComPtr<IBaseFilter> encoder_;
  CGifFrameEncoderFilter *encoderObject_ = nullptr;  // alive with encoder_
  CScriptedSource *source_ = nullptr;
  ComPtr<IBaseFilter> sourceFilter_;
  CRecordingSink *recorder_ = nullptr;
  ComPtr<IBaseFilter> recorderFilter_;

 private:
  HRESULT com_ = E_FAIL;
  ComPtr<IGifFrameEncoderSettings> settings_;
  ComPtr<IGifFrameEncoderSettings3> settings3_;
};
