// The frame encoder's third settings interface: the output size (part of
// the output's connection), the frame-rate cap and the dither form (each
// from the next frame, also while running), and values it refuses.
#include <vector>

#include "tests/windows/gifencoder/EncoderTestSupport.h"

namespace {

const int kWidth = 32, kHeight = 24;
const LONG kFrameBytes = kWidth * kHeight * 4;
const REFERENCE_TIME k25Fps = 400000;

CMediaType Rgb32(LONG width, LONG height) {
  return VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, width, -height, k25Fps);
}

// Frames that differ from each other.
Pixels Picture(int k) {
  return WithRectangle(TestPicture(kWidth, kHeight, 1), kWidth, k % 20, 2, k % 20 + 6, 9, 0xFF000000 + k);
}

class GifFrameEncoderSettings : public EncoderChainTest {};

// Every interface of the filter answers the third one; each setting starts
// off, reads back, and a value out of range leaves it as it was.
TEST_F(GifFrameEncoderSettings, RefusesValuesOutOfRangeWithTheSettingUnchanged) {
  ComPtr<IGifFrameEncoderSettings3> settings;
  ASSERT_EQ(encoder_->QueryInterface(IID_IGifFrameEncoderSettings3, settings.OutVoid()), S_OK);
  ComPtr<IGifFrameEncoderSettings2> settings2;
  ASSERT_EQ(settings->QueryInterface(IID_IGifFrameEncoderSettings2, settings2.OutVoid()), S_OK);
  ASSERT_EQ(settings2->SetQuality(61), S_OK);
  LONG quality = 0;
  ASSERT_EQ(settings->GetQuality(&quality), S_OK);
  EXPECT_EQ(quality, 61) << "one setting behind every interface";

  struct Case {
    LONG a, b;
    HRESULT result;
    LONG keptA, keptB;
  };
  // A frame's file must fit a sample: 65535 x 8192 is the largest at full width.
  const Case sizes[] = {{0, 0, S_OK, 0, 0},         {160, 0, S_OK, 160, 0},          {-1, 0, E_INVALIDARG, 160, 0},
                        {0, 65536, E_INVALIDARG, 160, 0}, {65535, 1, S_OK, 65535, 1}, {1, -5, E_INVALIDARG, 65535, 1},
                        {65535, 65535, E_OUTOFMEMORY, 65535, 1}, {8193, 65535, E_OUTOFMEMORY, 65535, 1},
                        {8192, 65535, S_OK, 8192, 65535}, {65535, 0, S_OK, 65535, 0}, {0, 90, S_OK, 0, 90}};
  for (const Case &c : sizes) {
    EXPECT_EQ(settings->SetOutputSize(c.a, c.b), c.result) << c.a << "x" << c.b;
    LONG width = -1, height = -1;
    ASSERT_EQ(settings->GetOutputSize(&width, &height), S_OK);
    EXPECT_EQ(width, c.keptA) << c.a << "x" << c.b;
    EXPECT_EQ(height, c.keptB) << c.a << "x" << c.b;
  }
  const Case rates[] = {{0, 1, S_OK, 0, 1},          {30000, 1001, S_OK, 30000, 1001}, {10, 0, E_INVALIDARG, 30000, 1001},
                        {-1, 1, E_INVALIDARG, 30000, 1001}, {1000001, 1, E_INVALIDARG, 30000, 1001},
                        {1, 1000001, E_INVALIDARG, 30000, 1001}, {0, 0, S_OK, 0, 1}, {1, 1000000, S_OK, 1, 1000000}};
  for (const Case &c : rates) {
    EXPECT_EQ(settings->SetMaxFrameRate(c.a, c.b), c.result) << c.a << "/" << c.b;
    LONG numerator = -1, denominator = -1;
    ASSERT_EQ(settings->GetMaxFrameRate(&numerator, &denominator), S_OK);
    EXPECT_EQ(numerator, c.keptA) << c.a << "/" << c.b;
    EXPECT_EQ(denominator, c.keptB) << c.a << "/" << c.b;
  }
  const Case dithers[] = {{GIF_FRAME_ENCODER_DITHER_DIFFUSION, 0, S_OK, GIF_FRAME_ENCODER_DITHER_DIFFUSION, 0},
                          {3, 0, E_INVALIDARG, GIF_FRAME_ENCODER_DITHER_DIFFUSION, 0},
                          {-1, 0, E_INVALIDARG, GIF_FRAME_ENCODER_DITHER_DIFFUSION, 0},
                          {GIF_FRAME_ENCODER_DITHER_ORDERED, 0, S_OK, GIF_FRAME_ENCODER_DITHER_ORDERED, 0},
                          {GIF_FRAME_ENCODER_DITHER_NONE, 0, S_OK, GIF_FRAME_ENCODER_DITHER_NONE, 0}};
  for (const Case &c : dithers) {
    EXPECT_EQ(settings->SetDither(c.a), c.result) << c.a;
    LONG mode = -1;
    ASSERT_EQ(settings->GetDither(&mode), S_OK);
    EXPECT_EQ(mode, c.keptA) << c.a;
  }
  LONG ignored = 0;
  EXPECT_EQ(settings->GetOutputSize(&ignored, nullptr), E_POINTER);
  EXPECT_EQ(settings->GetMaxFrameRate(nullptr, &ignored), E_POINTER);
  EXPECT_EQ(settings->GetDither(nullptr), E_POINTER);
}

// The output proposes GIF frames of the size asked for, the aspect kept
// for one side, with buffers for them; once the output is connected, and
// while running, the size stays as it is.
TEST_F(GifFrameEncoderSettings, TheOutputSizeIsTheOutputsTypeAndIsSetOnlyUnconnected) {
  ASSERT_NE(Settings3(), nullptr);
  ASSERT_EQ(Settings3()->SetOutputSize(20, 0), S_OK);
  Connect(Rgb32(kWidth, kHeight), kFrameBytes);
  if (HasFatalFailure()) return;
  ComPtr<IPin> out;
  AM_MEDIA_TYPE connected = {};
  ASSERT_EQ(Pin(encoder_.Get(), PINDIR_OUTPUT, &out)->ConnectionMediaType(&connected), S_OK);
  const BITMAPINFOHEADER &header = reinterpret_cast<const VIDEOINFOHEADER *>(connected.pbFormat)->bmiHeader;
  EXPECT_EQ(header.biWidth, 20);
  EXPECT_EQ(header.biHeight, 15);
  CMediaType::Free(connected);

  EXPECT_EQ(Settings3()->SetOutputSize(10, 0), VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(Pause(), S_OK);
  EXPECT_EQ(Settings3()->SetOutputSize(10, 0), VFW_E_NOT_STOPPED);
  // An input whose GIF would be taller than the screen is refused in
  // mid-stream (the width follows the asked one: 20 x 20 from a square).
  ComPtr<IPin> in;
  const CMediaType square = Rgb32(24, 24), smaller = Rgb32(16, 12);
  EXPECT_NE(Pin(encoder_.Get(), PINDIR_INPUT, &in)->QueryAccept(&square), S_OK);
  EXPECT_EQ(in->QueryAccept(&smaller), S_OK);

  ASSERT_EQ(Send(Picture(0), 0, k25Fps), S_OK);
  ASSERT_EQ(End(), S_OK);
  ASSERT_EQ(Frames().size(), 1u);
  const GifFrameFacts facts = ReadGifFrame(Frames()[0].bytes);
  EXPECT_EQ(facts.screenWidth, 20);
  EXPECT_EQ(facts.screenHeight, 15);
  LONG width = 0, height = 0;
  ASSERT_EQ(Settings3()->GetOutputSize(&width, &height), S_OK);
  EXPECT_EQ(width, 20) << "the refused sizes left it";
  EXPECT_EQ(height, 0);
}

// With the input connected the GIF's size is known as it is set: one
// that the video's aspect takes past 65535 a side, or whose frames' files
// no sample holds, is refused then, not as an output that cannot connect.
TEST_F(GifFrameEncoderSettings, ASizeTheInputMakesTooLargeIsRefusedAsItIsSet) {
  Connect(Rgb32(kWidth, kHeight), kFrameBytes);
  if (HasFatalFailure()) return;
  ComPtr<IPin> out, recorderIn;
  ASSERT_EQ(Pin(encoder_.Get(), PINDIR_OUTPUT, &out)->Disconnect(), S_OK);
  ASSERT_EQ(Pin(recorderFilter_.Get(), PINDIR_INPUT, &recorderIn)->Disconnect(), S_OK);
  // width, height asked, what the setting answers (32 x 24 in).
  const struct {
    LONG width, height;
    HRESULT result;
  } cases[] = {{65535, 0, E_OUTOFMEMORY},  // 65535 x 49151
               {0, 65535, E_INVALIDARG},   // 87380 x 65535
               {2000, 0, S_OK}};           // 2000 x 1500
  for (const auto &c : cases) {
    EXPECT_EQ(Settings3()->SetOutputSize(c.width, c.height), c.result) << c.width << "x" << c.height;
  }
  ASSERT_EQ(out->Connect(recorderIn.Get(), nullptr), S_OK);
  AM_MEDIA_TYPE connected = {};
  ASSERT_EQ(out->ConnectionMediaType(&connected), S_OK);
  const BITMAPINFOHEADER &header = reinterpret_cast<const VIDEOINFOHEADER *>(connected.pbFormat)->bmiHeader;
  EXPECT_EQ(header.biWidth, 2000);
  EXPECT_EQ(header.biHeight, 1500);
  CMediaType::Free(connected);
}

// A cap set while running holds from the next frame: 25 fps frames,
// capped at 10 a second after the fifth, keep the first to start at or
// after each tenth of a second, each lasting until the next kept one; the
// clip keeps its length (the last frame lasts over the one left out).
TEST_F(GifFrameEncoderSettings, AFrameRateCapAppliesFromTheNextFrameAndKeepsTheLength) {
  Connect(Rgb32(kWidth, kHeight), kFrameBytes);
  if (HasFatalFailure()) return;
  ASSERT_NE(Settings3(), nullptr);
  ASSERT_EQ(Pause(), S_OK);
  const int kClip = 12;
  for (int k = 0; k < kClip; ++k) {
    if (k == 5) {
      ASSERT_EQ(Settings3()->SetMaxFrameRate(10, 1), S_OK);
    }
    ASSERT_EQ(Send(Picture(k), k * k25Fps, (k + 1) * k25Fps), S_OK) << k;
  }
  ASSERT_EQ(End(), S_OK);
  std::vector<int> kept, delays;
  int total = 0;
  for (const ReceivedSample &frame : Frames()) {
    kept.push_back(int(frame.start / k25Fps));
    delays.push_back(ReadGifFrame(frame.bytes).delay);
    total += delays.back();
  }
  EXPECT_EQ(kept, (std::vector<int>{0, 1, 2, 3, 4, 5, 8, 10}));
  EXPECT_EQ(delays, (std::vector<int>{4, 4, 4, 4, 4, 12, 8, 8}));
  EXPECT_EQ(total, kClip * 4);
  ASSERT_FALSE(Frames().empty());
  EXPECT_EQ(Frames().back().stop, kClip * k25Fps);
}

// The dither form set while running reaches the encoder with the next
// frame, not before.
TEST_F(GifFrameEncoderSettings, TheDitherReachesTheEncoderWithTheNextFrame) {
  Connect(Rgb32(kWidth, kHeight), kFrameBytes);
  if (HasFatalFailure()) return;
  ASSERT_NE(Settings3(), nullptr);
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(Picture(0), 0, k25Fps), S_OK);
  ASSERT_EQ(Settings3()->SetDither(GIF_FRAME_ENCODER_DITHER_DIFFUSION), S_OK);
  EXPECT_EQ(encoderObject_->EncoderSettings().dither, GifDither::none);
  ASSERT_EQ(Send(Picture(1), k25Fps, 2 * k25Fps), S_OK);
  EXPECT_EQ(encoderObject_->EncoderSettings().dither, GifDither::diffusion);
  ASSERT_EQ(Settings3()->SetDither(GIF_FRAME_ENCODER_DITHER_ORDERED), S_OK);
  ASSERT_EQ(Send(Picture(2), 2 * k25Fps, 3 * k25Fps), S_OK);
  EXPECT_EQ(encoderObject_->EncoderSettings().dither, GifDither::ordered);
  ASSERT_EQ(End(), S_OK);
  EXPECT_EQ(Frames().size(), 3u);
}

}  // namespace
