/*
 * Builds input pictures for the frame encoder, runs them through a source, encoder and recorder
 * chain, and reads back the GIF files that come out. A test calls Connect, Pause, Send and End in
 * that order and then looks at the recorded frames. The fixture's ComPtrs own the filters, and its
 * raw pointers are good only as long as those are held.
 */
#include "tests/windows/gifencoder/EncoderTestSupport.h"

#include <cstring>

#include "animux/AnimatedGifInterfaces.h"
#include "gifmux/GifFile.h"
#include "gifmux/GifFormat.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"

Pixels TestPicture(int width, int height, int seed) {
  Pixels picture(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t *p = &picture[(static_cast<size_t>(y) * width + x) * 4];
      // Sums wrap modulo 256: x = 31 of width 32 with seed 1 gives 247 + 40 = 287, stored as 31.
      // Seeds 128 apart give the same picture, since all three offsets are then multiples of 256.
      p[0] = static_cast<uint8_t>(x * 255 / width + seed * 40);
      p[1] = static_cast<uint8_t>(y * 255 / height + seed * 10);
      p[2] = static_cast<uint8_t>((x ^ y) * 8 + seed * 70);
      p[3] = 0xFF;
    }
  }
  return picture;
}

// Takes the picture by value, so the caller's copy is unchanged. `right` and `bottom` are
// exclusive: 5, 3, 12, 9 paints 7 by 6 pixels. The rectangle must lie inside the picture, as
// nothing clips it.
Pixels WithRectangle(Pixels picture, int width, int left, int top, int right, int bottom, uint32_t bgra) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) std::memcpy(&picture[(static_cast<size_t>(y) * width + x) * 4], &bgra, 4);
  }
  return picture;
}

Pixels Flipped(const Pixels &picture, int width, int height) {
  Pixels flipped(picture.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) std::memcpy(&flipped[y * row], &picture[(height - 1 - y) * row], row);
  return flipped;
}

GifFrameFacts ReadGifFrame(const std::vector<uint8_t> &file) {
  GifFrameFacts facts;
  CGifFile gif;
  if (file.empty() || !gif.Parse(file.data(), static_cast<uint32_t>(file.size())) || !gif.FirstImage()) return facts;
  facts.parsed = true;
  facts.screenWidth = gif.width;
  facts.screenHeight = gif.height;
  const CGifImageDescriptor *image = gif.FirstImage();
  facts.left = image->left;
  facts.top = image->top;
  facts.width = image->width;
  facts.height = image->height;
  auto *control =
      static_cast<CGifGraphicControl *>(gif.FindBlock(gif::kExtensionIntroducer, gif::kGraphicControlLabel));
  if (control) {
    facts.hasControl = true;
    // The method sits two bits up in the stored value: 4 reads as method 1.
    facts.disposal = control->disposal >> 2;
    facts.transparent = control->transparent != 0;
    facts.delay = control->DelayHundredths();
  }
  return facts;
}

void EncoderChainTest::SetUp() {
  com_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_TRUE(SUCCEEDED(com_));
  encoderObject_ = MakeFilter<CGifFrameEncoderFilter>(&encoder_);
  ASSERT_NE(encoderObject_, nullptr);
  recorder_ = new CRecordingSink(MEDIATYPE_Video, MEDIASUBTYPE_GifFrame);
  Hold(recorder_, &recorderFilter_);
}

// Also called in mid-test, followed by SetUp, to start a fresh chain. The cached settings must go
// too, or they would still point at the old encoder. CoUninitialize comes last, after the
// interfaces are released, and only to balance a CoInitializeEx that succeeded.
void EncoderChainTest::TearDown() {
  Stop();
  settings_.Reset();
  settings3_.Reset();
  sourceFilter_.Reset();
  encoder_.Reset();
  recorderFilter_.Reset();
  if (SUCCEEDED(com_)) CoUninitialize();
}

void EncoderChainTest::Connect(const CMediaType &type, LONG bufferBytes) {
  source_ = new CScriptedSource(type, bufferBytes, 0);
  Hold(source_, &sourceFilter_);
  ComPtr<IPin> in, out, recorderIn;
  // The input goes first because the encoder's output proposes no type until its input is
  // connected. A failed ASSERT leaves only this function, and the calling test runs on.
  ASSERT_EQ(source_->OutputPin()->Connect(Pin(encoder_.Get(), PINDIR_INPUT, &in), nullptr), S_OK);
  ASSERT_EQ(Pin(encoder_.Get(), PINDIR_OUTPUT, &out)->Connect(Pin(recorderFilter_.Get(), PINDIR_INPUT, &recorderIn),
                                                                nullptr),
            S_OK);
}

HRESULT EncoderChainTest::Pause() { return PauseChain({sourceFilter_.Get(), encoder_.Get(), recorderFilter_.Get()}); }

HRESULT EncoderChainTest::Stop() { return StopChain({sourceFilter_.Get(), encoder_.Get(), recorderFilter_.Get()}); }

HRESULT EncoderChainTest::Send(const Pixels &frame, REFERENCE_TIME start, REFERENCE_TIME stop,
                               const AM_MEDIA_TYPE *carried, DWORD flags) {
  // The sample's length is the vector's size, so a test can send a short frame by trimming the
  // vector.
  return source_->Send(frame.data(), static_cast<LONG>(frame.size()), &start, &stop, carried, nullptr, flags);
}

IGifFrameEncoderSettings *EncoderChainTest::Settings() {
  // Asked for once and then cached; the caller borrows the pointer and must not release it.
  if (!settings_.Get()) encoder_->QueryInterface(IID_IGifFrameEncoderSettings, settings_.OutVoid());
  return settings_.Get();
}

IGifFrameEncoderSettings3 *EncoderChainTest::Settings3() {
  if (!settings3_.Get()) encoder_->QueryInterface(IID_IGifFrameEncoderSettings3, settings3_.OutVoid());
  return settings3_.Get();
}
