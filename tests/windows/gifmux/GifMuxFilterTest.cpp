// The animated GIF mux between a scripted source and the host's stream
// writer: type negotiation, buffer sizing, the samples and bytes it
// delivers, and the trailer at Stop.
#include <algorithm>
#include <cstring>

#include "tests/windows/common/MemorySample.h"
#include "tests/windows/gifmux/MuxTestSupport.h"

namespace {

const Bytes kNotAGif = {'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f'};

// Every written sample starts where the previous one ended, the first at
// `from`, and none is larger than `largest` bytes.
void ExpectContiguous(const std::vector<WrittenSample> &samples, uint64_t from, uint32_t largest) {
  uint64_t next = from;
  for (const WrittenSample &sample : samples) {
    EXPECT_TRUE(sample.positioned);
    EXPECT_EQ(sample.position, next);
    EXPECT_LE(sample.length, largest);
    next = sample.position + sample.length;
  }
}

class GifMuxNegotiation : public MuxChainTest {};

TEST_F(GifMuxNegotiation, InputTakesGifFramesOnly) {
  ComPtr<IPin> input;
  ASSERT_NE(Pin(muxFilter_.Get(), PINDIR_INPUT, &input), nullptr);
  struct Case {
    GUID major, sub, format;
    HRESULT accepted;
  };
  const Case cases[] = {
      {MEDIATYPE_Video, MEDIASUBTYPE_GifFrame, FORMAT_VideoInfo, S_OK},
      {MEDIATYPE_Video, MEDIASUBTYPE_GifFrame, GUID_NULL, S_OK},
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, S_FALSE},
      {MEDIATYPE_Stream, MEDIASUBTYPE_GifFrame, GUID_NULL, S_FALSE},
  };
  for (const Case &c : cases) {
    CMediaType type;
    type.SetType(c.major);
    type.SetSubtype(c.sub);
    type.SetFormatType(c.format);
    EXPECT_EQ(input->QueryAccept(&type), c.accepted);
  }
}

TEST_F(GifMuxNegotiation, OutputProposesTheInputTypeAsAStreamOnceTheInputIsConnected) {
  ComPtr<IPin> output;
  ASSERT_NE(Pin(muxFilter_.Get(), PINDIR_OUTPUT, &output), nullptr);
  CMediaType anything;
  anything.SetType(MEDIATYPE_Video);
  anything.SetSubtype(MEDIASUBTYPE_RGB32);

  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(output->EnumMediaTypes(types.Out()), S_OK);
  AM_MEDIA_TYPE *proposed[2] = {};
  ULONG fetched = 99;
  EXPECT_EQ(types->Next(2, proposed, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(output->QueryAccept(&anything), S_FALSE);

  const CMediaType input = GifFrameType(320, 240);
  Connect(input);
  types->Reset();
  ASSERT_EQ(types->Next(2, proposed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(proposed[0]->majortype, MEDIATYPE_Stream);
  EXPECT_EQ(proposed[0]->subtype, MEDIASUBTYPE_AnimatedGif);
  EXPECT_EQ(proposed[0]->formattype, FORMAT_VideoInfo);
  ASSERT_EQ(proposed[0]->cbFormat, input.FormatLength());
  EXPECT_EQ(std::memcmp(proposed[0]->pbFormat, input.Format(), input.FormatLength()), 0);
  CMediaType::Delete(proposed[0]);
  // The output takes whatever the downstream pin proposes.
  EXPECT_EQ(output->QueryAccept(&anything), S_OK);
}

TEST_F(GifMuxNegotiation, AsksForOneBufferOfAnUncompressed32BitFrame) {
  CMediaType videoInfo2;
  videoInfo2.SetType(MEDIATYPE_Video);
  videoInfo2.SetSubtype(MEDIASUBTYPE_GifFrame);
  videoInfo2.SetFormatType(FORMAT_VideoInfo2);
  auto *header2 = reinterpret_cast<VIDEOINFOHEADER2 *>(videoInfo2.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  header2->bmiHeader.biWidth = 100;
  header2->bmiHeader.biHeight = 50;
  CMediaType noFormat = GifFrameType(320, 240);
  noFormat.SetFormatType(FORMAT_None);
  CMediaType shortBlock = GifFrameType(320, 240);
  shortBlock.cbFormat = 16;

  const LONG fallback = 1 << 20;
  struct Case {
    const char *name;
    CMediaType type;
    LONG bytes;
  };
  const Case cases[] = {
      {"320 x 240", GifFrameType(320, 240), 307200},
      {"320 x -240 (top-down)", GifFrameType(320, -240), 307200},
      {"VIDEOINFOHEADER2 100 x 50", videoInfo2, 20000},
      {"no format", noFormat, fallback},
      {"a format block too short for its header", shortBlock, fallback},
      {"8192 wide: 4 x width no longer fits 16 bits", GifFrameType(8192, 16), fallback},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Connect(c.type);
    ComPtr<IPin> writerIn;
    ComPtr<IMemInputPin> memInput;
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(Pin(writerFilter_.Get(), PINDIR_INPUT, &writerIn)->QueryInterface(IID_IMemInputPin, memInput.OutVoid()),
              S_OK);
    ASSERT_EQ(memInput->GetAllocator(allocator.Out()), S_OK);
    ALLOCATOR_PROPERTIES properties = {};
    ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
    EXPECT_EQ(properties.cBuffers, 1);
    EXPECT_EQ(properties.cbBuffer, c.bytes);
    EXPECT_EQ(properties.cbAlign, 1);
  }
}

class GifMuxStreaming : public MuxChainTest {};

TEST_F(GifMuxStreaming, StampsEachSampleWithItsByteRangeAndReportsProgress) {
  Connect(GifFrameType(64, 64));
  ASSERT_EQ(Pause(), S_OK);
  const std::vector<Bytes> frames = {RedFrame(), BlueFrame(), RedFrame()};
  ASSERT_EQ(Send(frames[0], 0, 40), S_OK);
  EXPECT_DOUBLE_EQ(Progress(), 0.04);
  ASSERT_EQ(Send(frames[1], 40, 100), S_OK);
  ASSERT_EQ(Send(frames[2], 100, 1100), S_OK);
  EXPECT_DOUBLE_EQ(Progress(), 1.1);

  const Bytes expected = ExpectedStream(frames, {{0, 40}, {40, 100}, {100, 1100}}, false, false);
  std::vector<WrittenSample> samples = writer_->Samples();
  ASSERT_EQ(samples.size(), 3u);
  ExpectContiguous(samples, 0, 4096);
  EXPECT_EQ(samples.back().position + samples.back().length, expected.size());
  EXPECT_EQ(output_.Read(), expected);
}

// The delay and position bytes as the format has them, not as the writer
// makes them: RedFrame and BlueFrame are 45-byte GIF87a files with a table
// of four entries, so the first frame becomes 52 bytes (the GIF89a header
// and table, 25 bytes, an added graphic control, the image) and each later
// one 39 (the graphic control, the image with the table as its own).
TEST_F(GifMuxStreaming, DelayAndPositionBytesAreTheFormats) {
  Connect(GifFrameType(64, 64));
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(RedFrame(), 0, 40), S_OK);
  ASSERT_EQ(Send(BlueFrame(), 40, 100), S_OK);
  ASSERT_EQ(Send(RedFrame(), 100, 1100), S_OK);
  ASSERT_EQ(Stop(), S_OK);
  const Bytes stream = output_.Read();
  ASSERT_EQ(stream.size(), 52u + 39 + 39 + 1);
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 6), (Bytes{'G', 'I', 'F', '8', '9', 'a'}));
  EXPECT_EQ(stream.back(), 0x3B);
  struct Frame {
    uint64_t at;
    uint32_t length;
    uint8_t hundredths;  // 40 ms, 60 ms, 1 s
  } frames[] = {{0, 52, 4}, {52, 39, 6}, {91, 39, 100}};
  const std::vector<WrittenSample> samples = writer_->Samples();
  ASSERT_EQ(samples.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Frame &f = frames[i];
    EXPECT_TRUE(samples[i].positioned);
    EXPECT_EQ(samples[i].position, f.at);
    EXPECT_EQ(samples[i].length, f.length);
    const size_t control = static_cast<size_t>(f.at) + (i == 0 ? 25 : 0);
    EXPECT_EQ(Bytes(stream.begin() + control, stream.begin() + control + 8),
              (Bytes{0x21, 0xF9, 0x04, 0x00, f.hundredths, 0x00, 0x00, 0x00}));
  }
}

// A sample's media times go out with its frame (a sample without them gets
// its time stamps as media times), and a media type it carries goes out as
// the stream's type with the same format block.
TEST_F(GifMuxStreaming, MediaTimesAndACarriedTypeGoDownstreamWithTheFrame) {
  ConnectToSink(GifFrameType(64, 64));
  ASSERT_EQ(Pause(), S_OK);
  const CMediaType changed = GifFrameType(32, 16);
  const LONGLONG frameNumbers[] = {7, 8};
  ASSERT_EQ(Send(RedFrame(), 0, 40, &changed, frameNumbers), S_OK);
  ASSERT_EQ(Send(BlueFrame(), 40, 80), S_OK);
  const std::vector<ReceivedSample> samples = sink_->Samples();
  ASSERT_EQ(samples.size(), 2u);
  struct Expected {
    REFERENCE_TIME start, stop;  // byte positions
    LONGLONG mediaStart, mediaStop;
    size_t bytes, delayAt;  // the delay of 40 ms: 4
    bool carriesType;
  } expected[] = {
      {0, 52, 7, 8, 52, 25 + 4, true},          // its own media times
      {52, 91, 400000, 800000, 39, 4, false},  // its time stamps as media times
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ReceivedSample &sample = samples[i];
    const Expected &e = expected[i];
    EXPECT_TRUE(sample.timed);
    EXPECT_EQ(sample.start, e.start);
    EXPECT_EQ(sample.stop, e.stop);
    EXPECT_TRUE(sample.hasMediaTimes);
    EXPECT_EQ(sample.mediaStart, e.mediaStart);
    EXPECT_EQ(sample.mediaStop, e.mediaStop);
    ASSERT_EQ(sample.bytes.size(), e.bytes);
    EXPECT_EQ(sample.bytes[e.delayAt], 4);
    EXPECT_EQ(sample.carriesType, e.carriesType);
  }
  const CMediaType &type = samples[0].type;
  EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_AnimatedGif);
  EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
  ASSERT_EQ(type.FormatLength(), changed.FormatLength());
  EXPECT_EQ(std::memcmp(type.Format(), changed.Format(), changed.FormatLength()), 0);
}

// Each frame's ends are rounded on the stream's clock: 30 frames a second
// give 3, 4, 3, 3 hundredths, as long as the video, not 3 each.
TEST_F(GifMuxStreaming, DelaysFollowTheSampleTimesNotTheirDurations) {
  Connect(GifFrameType(2, 2));
  ASSERT_EQ(Pause(), S_OK);
  const int times[] = {0, 33, 67, 100, 133};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Send(i % 2 ? BlueFrame() : RedFrame(), times[i], times[i + 1]), S_OK);
  const Bytes stream = output_.Read();
  std::vector<int> delays;
  const uint8_t control[] = {0x21, 0xF9, 0x04};
  for (auto at = stream.begin(); (at = std::search(at, stream.end(), control, control + 3)) != stream.end(); ++at) {
    ASSERT_LT(at + 5, stream.end());
    delays.push_back(at[4] | at[5] << 8);
  }
  EXPECT_EQ(delays, (std::vector<int>{3, 4, 3, 3}));
}

TEST_F(GifMuxStreaming, AFrameLargerThanTheBufferGoesOutWholeInSeveralSamples) {
  // A 4 x 4 format: buffers of 64 bytes.
  Connect(GifFrameType(4, 4));
  ASSERT_EQ(Pause(), S_OK);
  const std::vector<Bytes> frames = {WithComment(RedFrame(), 600), WithComment(BlueFrame(), 100), RedFrame()};
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(Send(frames[i], 40 * i, 40 * (i + 1)), S_OK);

  const Bytes expected = ExpectedStream(frames, {{0, 40}, {40, 80}, {80, 120}}, false, false);
  std::vector<WrittenSample> samples = writer_->Samples();
  EXPECT_GT(samples.size(), expected.size() / 64);
  ExpectContiguous(samples, 0, 64);
  EXPECT_EQ(output_.Read(), expected);
}

TEST_F(GifMuxStreaming, SkippedAndUntimedSamples) {
  Connect(GifFrameType(64, 64));
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(RedFrame(), 0, 40), S_OK);
  // Not a GIF: nothing goes downstream, the time it covers still counts.
  ASSERT_EQ(Send(kNotAGif, 40, 80), S_OK);
  EXPECT_EQ(writer_->Samples().size(), 1u);
  EXPECT_DOUBLE_EQ(Progress(), 0.08);
  // Without time stamps: a delay of 0, the progress unchanged.
  ASSERT_EQ(Send(BlueFrame(), -1, -1), S_OK);
  EXPECT_DOUBLE_EQ(Progress(), 0.08);

  const Bytes expected = ExpectedStream({RedFrame(), kNotAGif, BlueFrame()}, {{0, 40}, {40, 80}, {0, 0}}, false, false);
  ExpectContiguous(writer_->Samples(), 0, 4096);
  EXPECT_EQ(output_.Read(), expected);
}

TEST_F(GifMuxStreaming, TheTrailerGoesThroughIStreamAtStopNotAtEndOfStream) {
  Connect(GifFrameType(2, 2));
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(RedFrame(), 0, 40), S_OK);
  ASSERT_EQ(source_->End(), S_OK);
  const Bytes frame = ExpectedStream({RedFrame()}, {{0, 40}}, false, false);
  EXPECT_EQ(output_.Read(), frame);
  ASSERT_EQ(Stop(), S_OK);
  EXPECT_EQ(output_.Read(), ExpectedStream({RedFrame()}, {{0, 40}}, false, true));
}

TEST_F(GifMuxStreaming, StopWithoutSamplesAppendsOnlyTheTrailer) {
  Connect(GifFrameType(2, 2));
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Stop(), S_OK);
  EXPECT_EQ(output_.Read(), Bytes{0x3B});
}

TEST_F(GifMuxStreaming, TheLoopSettingTakesEffectAtTheNextStream) {
  ComPtr<IAnimatedGifLoop> loop;
  ASSERT_EQ(muxFilter_->QueryInterface(IID_IAnimatedGifLoop, loop.OutVoid()), S_OK);
  Connect(GifFrameType(2, 2));
  ASSERT_EQ(loop->SetLoop(0x101), S_OK);
  unsigned char flag = 0;
  ASSERT_EQ(loop->GetLoop(&flag), S_OK);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(RedFrame(), 0, 40), S_OK);
  // Too late for this stream.
  ASSERT_EQ(loop->SetLoop(0x100), S_OK);
  ASSERT_EQ(loop->GetLoop(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(Send(BlueFrame(), 40, 80), S_OK);
  ASSERT_EQ(Stop(), S_OK);
  EXPECT_EQ(output_.Read(), ExpectedStream({RedFrame(), BlueFrame()}, {{0, 40}, {40, 80}}, true, true));
}

// Asked for, a later frame repeating the first one's table (RedFrame again,
// not BlueFrame, whose colours differ) goes out without it: 12 bytes less.
TEST_F(GifMuxStreaming, ASharedColorTableLeavesARepeatedTableOut) {
  ComPtr<IAnimatedGifSharedColorTable> shared;
  ASSERT_EQ(muxFilter_->QueryInterface(IID_IAnimatedGifSharedColorTable, shared.OutVoid()), S_OK);
  int share = -1;
  ASSERT_EQ(shared->GetShareColorTable(&share), S_OK);
  EXPECT_EQ(share, 0);
  ASSERT_EQ(shared->SetShareColorTable(7), S_OK);
  ASSERT_EQ(shared->GetShareColorTable(&share), S_OK);
  EXPECT_EQ(share, 1);
  Connect(GifFrameType(2, 2));
  ASSERT_EQ(Pause(), S_OK);
  ASSERT_EQ(Send(RedFrame(), 0, 40), S_OK);
  ASSERT_EQ(Send(RedFrame(), 40, 80), S_OK);
  ASSERT_EQ(Send(BlueFrame(), 80, 120), S_OK);
  ASSERT_EQ(Stop(), S_OK);
  // 52, 39 and 39 bytes without (DelayAndPositionBytesAreTheFormats).
  EXPECT_EQ(output_.Read().size(), 52u + 27 + 39 + 1);
}

// Transform called directly with samples of the test's own, which keep
// what a real sample refuses.
class GifMuxTransform : public ::testing::Test {
 protected:
  void SetUp() override {
    mux_ = MakeFilter<CAnimatedGifMuxFilter>(&held_);
    ASSERT_NE(mux_, nullptr);
  }

  static void SetTimes(CMemorySample &sample, REFERENCE_TIME start, REFERENCE_TIME stop) {
    sample.SetTime(&start, &stop);
  }

  CAnimatedGifMuxFilter *mux_ = nullptr;
  ComPtr<IBaseFilter> held_;
};

// A length claimed beyond the buffer is cut to the buffer: here the buffer
// ends before the frame's image, so the frame has none and is skipped,
// although the memory behind the buffer holds the rest of it.
TEST_F(GifMuxTransform, ReadsNoMoreOfASampleThanItsBufferHolds) {
  const Bytes frame = RedFrame();
  const LONG beforeTheImage = 25;  // header, screen and 4-colour table
  ASSERT_EQ(frame[beforeTheImage], 0x2C);
  CMemorySample in(frame, beforeTheImage);
  SetTimes(in, 0, 400000);
  ASSERT_GT(in.GetActualDataLength(), in.GetSize());
  CMemorySample out(Bytes(4096));
  EXPECT_EQ(mux_->Transform(&in, &out), S_FALSE);
}

// A format change carried by a sample the mux skips goes out with the next
// sample it delivers, as a stream type, and only with that one.
TEST_F(GifMuxTransform, ATypeCarriedByASkippedSampleGoesOutWithTheNextFrame) {
  CMediaType carried = GifFrameType(64, 48);
  CMemorySample skipped(kNotAGif);
  SetTimes(skipped, 0, 400000);
  skipped.SetMediaType(&carried);
  CMemorySample skippedOut(Bytes(4096));
  EXPECT_EQ(mux_->Transform(&skipped, &skippedOut), S_FALSE);

  CMemorySample first(RedFrame()), firstOut(Bytes(4096));
  SetTimes(first, 400000, 800000);
  ASSERT_EQ(mux_->Transform(&first, &firstOut), S_OK);
  ASSERT_NE(firstOut.CarriedType(), nullptr) << "the change was lost";
  CMediaType expected = carried;
  expected.SetType(MEDIATYPE_Stream);
  expected.SetSubtype(MEDIASUBTYPE_AnimatedGif);
  EXPECT_TRUE(*firstOut.CarriedType() == expected);

  CMemorySample second(BlueFrame()), secondOut(Bytes(4096));
  SetTimes(second, 800000, 1200000);
  ASSERT_EQ(mux_->Transform(&second, &secondOut), S_OK);
  EXPECT_EQ(secondOut.CarriedType(), nullptr);
}

TEST(GifMuxInterfaces, NullPointersAreRefused) {
  ComPtr<IBaseFilter> filter;
  CAnimatedGifMuxFilter *object = MakeFilter<CAnimatedGifMuxFilter>(&filter);
  ASSERT_NE(object, nullptr);
  ComPtr<IProgressPosition> progress;
  ComPtr<IAnimatedGifLoop> loop;
  ComPtr<IAnimatedGifSharedColorTable> shared;
  EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IProgressPosition, nullptr), E_POINTER);
  ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IProgressPosition, progress.OutVoid()), S_OK);
  ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IAnimatedGifLoop, loop.OutVoid()), S_OK);
  ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IAnimatedGifSharedColorTable, shared.OutVoid()), S_OK);
  filter.Reset();  // the settings keep the filter alive
  EXPECT_EQ(progress->GetPosition(nullptr), E_POINTER);
  EXPECT_EQ(loop->GetLoop(nullptr), E_POINTER);
  EXPECT_EQ(shared->GetShareColorTable(nullptr), E_POINTER);
  double seconds = -1;
  EXPECT_EQ(progress->GetPosition(&seconds), S_OK);
  EXPECT_EQ(seconds, 0.0);
}

}  // namespace
