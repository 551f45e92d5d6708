// The GIF frame encoder between a scripted RGB32 source and a recorder of
// GIF frames: its COM surface and settings, type negotiation, buffer
// sizing, and the GIF files it delivers for bottom-up and top-down frames.
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include "animux/AnimatedGifInterfaces.h"
#include "tests/windows/common/MemorySample.h"
#include "tests/windows/common/TestGraph.h"
#include "tests/windows/gifencoder/EncoderTestSupport.h"

namespace {

const int kWidth = 32, kHeight = 24;
const LONG kFrameBytes = kWidth * kHeight * 4;
const REFERENCE_TIME k30Fps = 333333;

CMediaType Rgb32(LONG width, LONG height, const GUID &format = FORMAT_VideoInfo) {
  return VideoType(MEDIASUBTYPE_RGB32, format, width, height, k30Fps);
}

TEST(GifFrameEncoderSurface, AnswersItsSettingsAndTheFiltersInterfaces) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    ComPtr<IBaseFilter> filter;
    ASSERT_NE(MakeFilter<CGifFrameEncoderFilter>(&filter), nullptr);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_GifFrameEncoder);
    for (const wchar_t *name : {L"XForm In", L"XForm Out"}) {
      ComPtr<IPin> pin;
      EXPECT_EQ(filter->FindPin(name, pin.Out()), S_OK);
    }
    for (const IID &iid : {IID_IGifFrameEncoderSettings, IID_IGifFrameEncoderSettings2, IID_IMediaFilter, IID_IPersist}) {
      ComPtr<IUnknown> answer;
      EXPECT_EQ(filter->QueryInterface(iid, answer.OutVoid()), S_OK);
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(filter->QueryInterface(IID_IAnimatedGifLoop, none.OutVoid()), E_NOINTERFACE);

    ComPtr<IGifFrameEncoderSettings> settings;
    ASSERT_EQ(filter->QueryInterface(IID_IGifFrameEncoderSettings, settings.OutVoid()), S_OK);
    ComPtr<IBaseFilter> back;
    EXPECT_EQ(settings->QueryInterface(IID_IBaseFilter, back.OutVoid()), S_OK) << "one object";
    LONG quality = -1;
    ASSERT_EQ(settings->GetQuality(&quality), S_OK);
    EXPECT_EQ(quality, 100) << "by default";
    struct Case {
      LONG set;
      HRESULT result;
      LONG kept;
    } cases[] = {{0, S_OK, 0}, {55, S_OK, 55}, {-1, E_INVALIDARG, 55}, {101, E_INVALIDARG, 55}, {100, S_OK, 100}};
    for (const Case &c : cases) {
      EXPECT_EQ(settings->SetQuality(c.set), c.result) << c.set;
      ASSERT_EQ(settings->GetQuality(&quality), S_OK);
      EXPECT_EQ(quality, c.kept) << c.set;
    }
    EXPECT_EQ(settings->GetQuality(nullptr), E_POINTER);

    // The second settings interface: the first one's and the shared table.
    ComPtr<IGifFrameEncoderSettings2> settings2;
    ASSERT_EQ(filter->QueryInterface(IID_IGifFrameEncoderSettings2, settings2.OutVoid()), S_OK);
    ASSERT_EQ(settings2->SetQuality(42), S_OK);
    ASSERT_EQ(settings->GetQuality(&quality), S_OK);
    EXPECT_EQ(quality, 42) << "one setting behind both";
    int shared = -1;
    ASSERT_EQ(settings2->GetSharedColorTable(&shared), S_OK);
    EXPECT_EQ(shared, 0) << "by default";
    ASSERT_EQ(settings2->SetSharedColorTable(5), S_OK);
    ASSERT_EQ(settings2->GetSharedColorTable(&shared), S_OK);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(settings2->GetSharedColorTable(nullptr), E_POINTER);
  }
  CoUninitialize();
}

class GifFrameEncoderNegotiation : public EncoderChainTest {};

TEST_F(GifFrameEncoderNegotiation, InputTakesRgb32VideoOfAReadableFormatOnly) {
  ComPtr<IPin> input;
  ASSERT_NE(Pin(encoder_.Get(), PINDIR_INPUT, &input), nullptr);
  CMediaType noFormat = Rgb32(kWidth, kHeight);
  noFormat.SetFormatType(FORMAT_None);
  CMediaType shortBlock = Rgb32(kWidth, kHeight);
  shortBlock.cbFormat = 40;
  CMediaType audio = Rgb32(kWidth, kHeight);
  audio.SetType(MEDIATYPE_Audio);
  struct Case {
    const char *name;
    CMediaType type;
    HRESULT accepted;
  } cases[] = {
      {"bottom-up VIDEOINFOHEADER", Rgb32(kWidth, kHeight), S_OK},
      {"top-down VIDEOINFOHEADER", Rgb32(kWidth, -kHeight), S_OK},
      {"bottom-up VIDEOINFOHEADER2", Rgb32(kWidth, kHeight, FORMAT_VideoInfo2), S_OK},
      {"top-down VIDEOINFOHEADER2", Rgb32(kWidth, -kHeight, FORMAT_VideoInfo2), S_OK},
      {"RGB24", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, kWidth, kHeight, k30Fps), S_FALSE},
      {"ARGB32", VideoType(MEDIASUBTYPE_ARGB32, FORMAT_VideoInfo, kWidth, kHeight, k30Fps), S_FALSE},
      {"YUY2", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, kWidth, kHeight, k30Fps), S_FALSE},
      {"no format block", noFormat, S_FALSE},
      {"a block too short for its header", shortBlock, S_FALSE},
      {"width 0", Rgb32(0, kHeight), S_FALSE},
      {"height 0", Rgb32(kWidth, 0), S_FALSE},
      {"wider than a GIF", Rgb32(65536, 2), S_FALSE},
      {"audio", audio, S_FALSE},
  };
  for (const Case &c : cases) EXPECT_EQ(input->QueryAccept(&c.type), c.accepted) << c.name;
}

TEST_F(GifFrameEncoderNegotiation, OutputProposesGifFramesOfTheInputsSizeAndRate) {
  ComPtr<IPin> output;
  ASSERT_NE(Pin(encoder_.Get(), PINDIR_OUTPUT, &output), nullptr);
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(output->EnumMediaTypes(types.Out()), S_OK);
  AM_MEDIA_TYPE *proposed[2] = {};
  ULONG fetched = 99;
  EXPECT_EQ(types->Next(2, proposed, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u) << "nothing before the input is connected";

  Connect(Rgb32(kWidth, -kHeight, FORMAT_VideoInfo2), kFrameBytes);
  types->Reset();
  ASSERT_EQ(types->Next(2, proposed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(proposed[0]->majortype, MEDIATYPE_Video);
  EXPECT_EQ(proposed[0]->subtype, MEDIASUBTYPE_GifFrame);
  ASSERT_EQ(proposed[0]->formattype, FORMAT_VideoInfo);
  ASSERT_GE(proposed[0]->cbFormat, sizeof(VIDEOINFOHEADER));
  const auto *format = reinterpret_cast<const VIDEOINFOHEADER *>(proposed[0]->pbFormat);
  EXPECT_EQ(format->bmiHeader.biWidth, kWidth);
  EXPECT_EQ(format->bmiHeader.biHeight, kHeight) << "GIF pictures are top-down: no sign";
  EXPECT_EQ(format->AvgTimePerFrame, k30Fps);
  EXPECT_TRUE(proposed[0]->bTemporalCompression);
  CMediaType::Delete(proposed[0]);

  CMediaType stream;
  stream.SetType(MEDIATYPE_Stream);
  stream.SetSubtype(MEDIASUBTYPE_GifFrame);
  EXPECT_EQ(output->QueryAccept(&stream), S_FALSE);
  CMediaType frames;
  frames.SetType(MEDIATYPE_Video);
  frames.SetSubtype(MEDIASUBTYPE_GifFrame);
  EXPECT_EQ(output->QueryAccept(&frames), S_OK);
}

TEST_F(GifFrameEncoderNegotiation, AsksForOneBufferThatHoldsAnyFileOfTheFrame) {
  Connect(Rgb32(kWidth, kHeight), kFrameBytes);
  ComPtr<IPin> recorderIn;
  ComPtr<IMemInputPin> memInput;
  ComPtr<IMemAllocator> allocator;
  ASSERT_EQ(Pin(recorderFilter_.Get(), PINDIR_INPUT, &recorderIn)->QueryInterface(IID_IMemInputPin,
                                                                                  memInput.OutVoid()),
            S_OK);
  ASSERT_EQ(memInput->GetAllocator(allocator.Out()), S_OK);
  ALLOCATOR_PROPERTIES properties = {};
  ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
  EXPECT_EQ(properties.cBuffers, 1);
  EXPECT_EQ(properties.cbBuffer, kFrameBytes + 4096);
}

// The output's buffers hold the files of the picture they were sized for:
// an input reconnected while the output stays connected may not be larger,
// in either direction; once the output is free, it may.
TEST_F(GifFrameEncoderNegotiation, AReconnectedInputMayNotOutgrowTheConnectedOutput) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  ComPtr<IPin> input, output;
  ASSERT_NE(Pin(encoder_.Get(), PINDIR_INPUT, &input), nullptr);
  ASSERT_NE(Pin(encoder_.Get(), PINDIR_OUTPUT, &output), nullptr);
  const auto reconnect = [&](const CMediaType &type) {
    source_->OutputPin()->Disconnect();
    input->Disconnect();
    source_ = new CScriptedSource(type, 4 * kFrameBytes, 0);
    Hold(source_, &sourceFilter_);
    return source_->OutputPin()->Connect(input.Get(), nullptr);
  };
  const struct {
    const char *name;
    CMediaType type;
    bool accepted;
  } cases[] = {
      {"twice each side", Rgb32(2 * kWidth, -2 * kHeight), false},
      {"wider", Rgb32(kWidth + 1, kHeight), false},
      {"taller", Rgb32(kWidth / 2, 2 * kHeight), false},
      {"smaller", Rgb32(16, 12), true},
      {"back to the output's", Rgb32(kWidth, kHeight), true},
  };
  for (const auto &c : cases) EXPECT_EQ(SUCCEEDED(reconnect(c.type)), c.accepted) << c.name;

  ComPtr<IPin> recorderIn;
  ASSERT_EQ(Pin(recorderFilter_.Get(), PINDIR_INPUT, &recorderIn)->Disconnect(), S_OK);
  ASSERT_EQ(output->Disconnect(), S_OK);
  EXPECT_EQ(reconnect(Rgb32(2 * kWidth, -2 * kHeight)), S_OK) << "with the output free";
}

class GifFrameEncoderStreaming : public EncoderChainTest {};

// The same pictures as bottom-up or top-down frames, described by either
// format block, give the same GIF files; the first is the whole picture,
// the later ones the changed rectangle over what stays, kept on screen.
TEST_F(GifFrameEncoderStreaming, EveryInputLayoutGivesTheSameFiles) {
  const Pixels first = TestPicture(kWidth, kHeight, 1);
  const Pixels second = WithRectangle(first, kWidth, 5, 3, 12, 9, 0xFF10E020);
  const Pixels third = WithRectangle(second, kWidth, 20, 15, 30, 22, 0xFFE02010);
  struct Layout {
    const char *name;
    CMediaType type;
    bool topDown;
  } layouts[] = {
      {"bottom-up VIDEOINFOHEADER", Rgb32(kWidth, kHeight), false},
      {"top-down VIDEOINFOHEADER", Rgb32(kWidth, -kHeight), true},
      {"bottom-up VIDEOINFOHEADER2", Rgb32(kWidth, kHeight, FORMAT_VideoInfo2), false},
      {"top-down VIDEOINFOHEADER2", Rgb32(kWidth, -kHeight, FORMAT_VideoInfo2), true},
  };
  std::vector<std::vector<uint8_t>> reference;
  for (const Layout &layout : layouts) {
    SCOPED_TRACE(layout.name);
    TearDown();
    SetUp();
    Connect(layout.type, kFrameBytes);
    ASSERT_EQ(Pause(), S_OK);
    int i = 0;
    for (const Pixels *picture : {&first, &second, &third}) {
      const Pixels frame = layout.topDown ? *picture : Flipped(*picture, kWidth, kHeight);
      ASSERT_EQ(Send(frame, i * k30Fps, (i + 1) * k30Fps), S_OK);
      ++i;
    }
    ASSERT_EQ(End(), S_OK);
    ASSERT_EQ(Frames().size(), 3u);
    std::vector<std::vector<uint8_t>> files;
    for (size_t k = 0; k < Frames().size(); ++k) {
      const ReceivedSample frame = Frames()[k];
      EXPECT_TRUE(frame.timed);
      EXPECT_EQ(frame.start, REFERENCE_TIME(k) * k30Fps) << "the input's times";
      EXPECT_EQ(frame.stop, REFERENCE_TIME(k + 1) * k30Fps);
      EXPECT_FALSE(frame.carriesType);
      ASSERT_GE(frame.bytes.size(), 6u);
      EXPECT_EQ(std::memcmp(frame.bytes.data(), "GIF89a", 6), 0);
      files.push_back(frame.bytes);
    }
    const GifFrameFacts whole = ReadGifFrame(files[0]);
    ASSERT_TRUE(whole.parsed);
    EXPECT_EQ(whole.screenWidth, kWidth);
    EXPECT_EQ(whole.screenHeight, kHeight);
    EXPECT_EQ(whole.width, kWidth);
    EXPECT_EQ(whole.height, kHeight);
    const struct {
      int left, top, right, bottom;
    } changed[] = {{5, 3, 12, 9}, {20, 15, 30, 22}};
    for (int k = 1; k < 3; ++k) {
      const GifFrameFacts later = ReadGifFrame(files[k]);
      ASSERT_TRUE(later.parsed);
      EXPECT_EQ(later.screenWidth, kWidth);
      EXPECT_EQ(later.left, changed[k - 1].left) << k;
      EXPECT_EQ(later.top, changed[k - 1].top) << k;
      EXPECT_EQ(later.width, changed[k - 1].right - changed[k - 1].left) << k;
      EXPECT_EQ(later.height, changed[k - 1].bottom - changed[k - 1].top) << k;
      EXPECT_TRUE(later.hasControl);
      EXPECT_EQ(later.disposal, 1) << "do not dispose: the next frame draws over this one";
    }
    if (reference.empty()) {
      reference = files;
    } else {
      EXPECT_EQ(files, reference);
    }
  }
}

TEST_F(GifFrameEncoderStreaming, EachRunStartsWithTheWholePicture) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  const Pixels first = TestPicture(kWidth, kHeight, 2);
  const Pixels second = WithRectangle(first, kWidth, 1, 1, 4, 4, 0xFF000000);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_EQ(Send(first, 0, k30Fps), S_OK);
    ASSERT_EQ(Send(second, k30Fps, 2 * k30Fps), S_OK);
    ASSERT_EQ(End(), S_OK);
    ASSERT_EQ(Stop(), S_OK);
  }
  ASSERT_EQ(Frames().size(), 4u);
  EXPECT_EQ(Frames()[2].bytes, Frames()[0].bytes);
  EXPECT_EQ(Frames()[3].bytes, Frames()[1].bytes);
  EXPECT_EQ(ReadGifFrame(Frames()[1].bytes).width, 3);
}

// Below 100 colours close to what is on screen stay: a frame of faint noise
// over the last one costs less, and the setting applies from the next
// frame, while the filter runs.
TEST_F(GifFrameEncoderStreaming, QualityAppliesFromTheNextFrame) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  const Pixels base = TestPicture(kWidth, kHeight, 3);
  Pixels noisy = base;
  for (size_t i = 0; i < noisy.size(); ++i) {
    if (i % 4 != 3) noisy[i] = static_cast<uint8_t>(noisy[i] ^ ((i * 7919) % 5));
  }
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(base, 0, k30Fps), S_OK);
  ASSERT_EQ(Send(noisy, k30Fps, 2 * k30Fps), S_OK);
  ASSERT_EQ(Settings()->SetQuality(40), S_OK);
  ASSERT_EQ(Send(base, 2 * k30Fps, 3 * k30Fps), S_OK);
  ASSERT_EQ(Send(noisy, 3 * k30Fps, 4 * k30Fps), S_OK);
  ASSERT_EQ(End(), S_OK);
  ASSERT_EQ(Frames().size(), 4u);
  EXPECT_LT(Frames()[3].bytes.size(), Frames()[1].bytes.size() / 2);
}

TEST_F(GifFrameEncoderStreaming, AFormatChangeGoesOutAsGifFramesOfTheNewSize) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(TestPicture(kWidth, kHeight, 4), 0, k30Fps), S_OK);
  const CMediaType smaller = Rgb32(16, 12);
  ASSERT_EQ(Send(Flipped(TestPicture(16, 12, 5), 16, 12), k30Fps, 2 * k30Fps, &smaller), S_OK);
  ASSERT_EQ(End(), S_OK);
  ASSERT_EQ(Frames().size(), 2u);
  const ReceivedSample changed = Frames()[1];
  ASSERT_TRUE(changed.carriesType);
  EXPECT_EQ(changed.type.subtype, MEDIASUBTYPE_GifFrame);
  ASSERT_EQ(changed.type.formattype, FORMAT_VideoInfo);
  const auto *format = reinterpret_cast<const VIDEOINFOHEADER *>(changed.type.Format());
  EXPECT_EQ(format->bmiHeader.biWidth, 16);
  EXPECT_EQ(format->bmiHeader.biHeight, 12);
  const GifFrameFacts facts = ReadGifFrame(changed.bytes);
  EXPECT_EQ(facts.screenWidth, 16);
  EXPECT_EQ(facts.width, 16);
  EXPECT_EQ(facts.height, 12);
}

// The mux's stream keeps the screen of its first frame, and the output
// buffers hold the files of the connection's picture: once connected, the
// input takes no picture wider or taller than the connection's. The
// upstream hears so when it asks (QueryAccept); a sample that carries such
// a type anyway fails the stream, reported once, and no frame of it goes
// out.
TEST_F(GifFrameEncoderStreaming, ALargerPictureIsRefusedWhereTheUpstreamAsks) {
  // Source buffers that would hold the larger frame.
  Connect(Rgb32(kWidth, -kHeight), 4 * kFrameBytes);
  ComPtr<IPin> input;
  ASSERT_NE(Pin(encoder_.Get(), PINDIR_INPUT, &input), nullptr);
  const struct {
    const char *name;
    CMediaType type;
    HRESULT accepted;
  } cases[] = {
      {"the connection's", Rgb32(kWidth, -kHeight), S_OK},
      {"bottom-up", Rgb32(kWidth, kHeight), S_OK},
      {"VIDEOINFOHEADER2", Rgb32(kWidth, kHeight, FORMAT_VideoInfo2), S_OK},
      {"smaller", Rgb32(16, 12), S_OK},
      {"wider", Rgb32(kWidth + 1, -kHeight), S_FALSE},
      {"taller", Rgb32(kWidth, kHeight + 1), S_FALSE},
      {"twice each side", Rgb32(2 * kWidth, -2 * kHeight), S_FALSE},
  };
  for (const auto &c : cases) EXPECT_EQ(input->QueryAccept(&c.type), c.accepted) << c.name;

  // A graph of the encoder alone, for its events.
  CTestGraph graph;
  ASSERT_EQ(graph.Add(encoder_.Get(), L"Encoder"), S_OK);
  ASSERT_EQ(Pause(), S_OK);
  // The second frame sends the first; the one it holds goes with the
  // failed stream.
  ASSERT_EQ(Send(TestPicture(kWidth, kHeight, 4), 0, k30Fps), S_OK);
  ASSERT_EQ(Send(TestPicture(kWidth, kHeight, 5), k30Fps, 2 * k30Fps), S_OK);
  const CMediaType larger = Rgb32(2 * kWidth, -2 * kHeight);
  EXPECT_EQ(Send(TestPicture(2 * kWidth, 2 * kHeight, 5), 2 * k30Fps, 3 * k30Fps, &larger), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(Send(TestPicture(kWidth, kHeight, 4), 3 * k30Fps, 4 * k30Fps), VFW_E_RUNTIME_ERROR);
  ASSERT_EQ(Stop(), S_OK);
  EXPECT_EQ(Frames().size(), 1u);
  std::vector<HRESULT> aborts;
  for (const auto &event : graph.Events(0))
    if (event.first == EC_ERRORABORT) aborts.push_back(HRESULT(event.second));
  EXPECT_EQ(aborts, std::vector<HRESULT>{VFW_E_TYPE_NOT_ACCEPTED});
}

// Later frames draw over the ones before them: only a frame written whole
// (the first of a run, the first after a discontinuity or a change of
// size) is a sync point, although every input frame is one.
TEST_F(GifFrameEncoderStreaming, OnlyAWholePictureIsASyncPoint) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  const Pixels first = TestPicture(kWidth, kHeight, 9);
  const Pixels second = WithRectangle(first, kWidth, 2, 2, 6, 6, 0xFF2040E0);
  const Pixels small = TestPicture(16, 12, 10);
  const CMediaType smaller = Rgb32(16, -12);
  const DWORD gap = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY;
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(first, 0, k30Fps, nullptr, gap), S_OK);
  ASSERT_EQ(Send(second, k30Fps, 2 * k30Fps), S_OK);
  ASSERT_EQ(Send(first, 2 * k30Fps, 3 * k30Fps, nullptr, gap), S_OK);
  ASSERT_EQ(Send(second, 3 * k30Fps, 4 * k30Fps), S_OK);
  ASSERT_EQ(Send(small, 4 * k30Fps, 5 * k30Fps, &smaller), S_OK);
  ASSERT_EQ(Send(WithRectangle(small, 16, 1, 1, 3, 3, 0xFF000000), 5 * k30Fps, 6 * k30Fps), S_OK);
  ASSERT_EQ(End(), S_OK);
  ASSERT_EQ(Stop(), S_OK);
  // The next run goes on with the small picture until told otherwise.
  const CMediaType connection = Rgb32(kWidth, -kHeight);
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(second, 0, k30Fps, &connection), S_OK);
  ASSERT_EQ(End(), S_OK);
  ASSERT_EQ(Stop(), S_OK);
  const std::vector<ReceivedSample> frames = Frames();
  ASSERT_EQ(frames.size(), 7u);
  const bool sync[] = {true, false, true, false, true, false, true};
  const int widths[] = {kWidth, 4, kWidth, 4, 16, 2, kWidth};
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].syncPoint, sync[i]) << "frame " << i;
    EXPECT_EQ(ReadGifFrame(frames[i].bytes).width, widths[i]) << "frame " << i;
  }
}

// An upstream that changed the picture goes on sending it in the next run
// without saying so again: the run starts whole at that size, and the
// first frame tells the output of it, whose connection names the old one.
TEST_F(GifFrameEncoderStreaming, ASizeChangeOutlastsTheRun) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  const Pixels small = TestPicture(16, 12, 11);
  const CMediaType smaller = Rgb32(16, -12);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_EQ(Send(small, 0, k30Fps, run == 0 ? &smaller : nullptr), S_OK) << run;
    ASSERT_EQ(End(), S_OK);
    ASSERT_EQ(Stop(), S_OK);
  }
  ASSERT_EQ(Frames().size(), 2u);
  EXPECT_EQ(Frames()[1].bytes, Frames()[0].bytes);
  EXPECT_TRUE(Frames()[1].syncPoint);
  ASSERT_TRUE(Frames()[1].carriesType);
  ASSERT_EQ(Frames()[1].type.formattype, FORMAT_VideoInfo);
  const auto *format = reinterpret_cast<const VIDEOINFOHEADER *>(Frames()[1].type.Format());
  EXPECT_EQ(format->bmiHeader.biWidth, 16);
  EXPECT_EQ(format->bmiHeader.biHeight, 12);
}

// A flush drops what went downstream meanwhile, the frame held included:
// the next frame cannot build on a picture nobody received.
TEST_F(GifFrameEncoderStreaming, AFlushRestartsThePicture) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  const Pixels first = TestPicture(kWidth, kHeight, 12);
  const Pixels second = WithRectangle(first, kWidth, 1, 1, 5, 5, 0xFF000000);
  const Pixels third = WithRectangle(second, kWidth, 8, 8, 10, 10, 0xFFFFFFFF);
  ComPtr<IPin> input;
  ASSERT_NE(Pin(encoder_.Get(), PINDIR_INPUT, &input), nullptr);
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(first, 0, k30Fps), S_OK);
  ASSERT_EQ(Send(second, k30Fps, 2 * k30Fps), S_OK);
  ASSERT_EQ(input->BeginFlush(), S_OK);
  ASSERT_EQ(input->EndFlush(), S_OK);
  ASSERT_EQ(Send(third, 0, k30Fps), S_OK);
  ASSERT_EQ(End(), S_OK);
  const std::vector<ReceivedSample> frames = Frames();
  ASSERT_EQ(frames.size(), 2u) << "the held frame is dropped";
  EXPECT_TRUE(frames[1].syncPoint);
  EXPECT_EQ(ReadGifFrame(frames[1].bytes).width, kWidth) << "written whole";
}

// A claimed length beyond the sample's buffer is not read: the buffer is
// a row short of the frame.
TEST_F(GifFrameEncoderStreaming, ALengthClaimedBeyondTheBufferIsNotRead) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  ASSERT_EQ(Pause(), S_OK);
  Pixels frame = TestPicture(kWidth, kHeight, 6);
  frame.resize(frame.size() - kWidth * 4);
  CMemorySample sample(frame);
  ASSERT_EQ(sample.SetActualDataLength(kFrameBytes), S_OK);
  REFERENCE_TIME start = 0, stop = k30Fps;
  sample.SetTime(&start, &stop);
  ComPtr<IPin> input;
  ComPtr<IMemInputPin> memInput;
  ASSERT_EQ(Pin(encoder_.Get(), PINDIR_INPUT, &input)->QueryInterface(IID_IMemInputPin, memInput.OutVoid()), S_OK);
  EXPECT_EQ(memInput->Receive(&sample), VFW_E_BUFFER_UNDERFLOW);
}

// A sample shorter than its frame is upstream's fault: the stream fails
// with that reason, once, and later samples are refused.
TEST_F(GifFrameEncoderStreaming, ASampleShorterThanItsFrameFailsTheStream) {
  Connect(Rgb32(kWidth, -kHeight), kFrameBytes);
  ASSERT_EQ(Pause(), S_OK);
  Pixels frame = TestPicture(kWidth, kHeight, 6);
  frame.pop_back();
  EXPECT_EQ(Send(frame, 0, k30Fps), VFW_E_BUFFER_UNDERFLOW);
  EXPECT_EQ(Send(TestPicture(kWidth, kHeight, 6), k30Fps, 2 * k30Fps), VFW_E_RUNTIME_ERROR);
  EXPECT_TRUE(Frames().empty());
}

// A frame whose streaming thread stays inside the filter's Transform, where
// it asks for the sample's length, until the test lets it go; it then
// claims a byte, too few for any frame.
class CHeldSample : public CMemorySample {
 public:
  explicit CHeldSample(std::vector<uint8_t> bytes)
      : CMemorySample(std::move(bytes)),
        inside_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        released_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CHeldSample() {
    CloseHandle(inside_);
    CloseHandle(released_);
  }
  LONG STDMETHODCALLTYPE GetActualDataLength() override {
    SetEvent(inside_);
    WaitForSingleObject(released_, INFINITE);
    return 1;
  }
  void WaitInside() const { WaitForSingleObject(inside_, INFINITE); }
  void Let() const { SetEvent(released_); }

 private:
  const HANDLE inside_, released_;
};

// Stop holds the filter lock while it waits for the sample in progress; a
// sample that fails meanwhile is reported from its streaming thread, which
// must not need that lock (both threads waited for each other for ever:
// the test then hangs, and ctest's limit fails it).
TEST_F(GifFrameEncoderStreaming, StopReturnsWhileTheSampleInProgressFails) {
  Connect(Rgb32(kWidth, kHeight), kFrameBytes);
  ASSERT_EQ(Pause(), S_OK);
  ComPtr<IPin> input;
  ComPtr<IMemInputPin> memInput;
  ASSERT_EQ(Pin(encoder_.Get(), PINDIR_INPUT, &input)->QueryInterface(IID_IMemInputPin, memInput.OutVoid()), S_OK);
  CHeldSample sample(TestPicture(kWidth, kHeight, 1));
  std::atomic<HRESULT> received{E_PENDING}, stopped{E_PENDING};
  std::thread streaming([&] { received = memInput->Receive(&sample); });
  sample.WaitInside();
  std::thread host([&] { stopped = encoder_->Stop(); });
  // Time for Stop to take the filter lock and wait for the sample; the
  // failure is reported only after that.
  Sleep(200);
  sample.Let();
  host.join();
  streaming.join();
  EXPECT_EQ(received.load(), VFW_E_BUFFER_UNDERFLOW);
  EXPECT_EQ(stopped.load(), S_OK);
}

}  // namespace
