// The export filter's pins: which media types they take, what they read
// from a type for the engine, and what a sample hands over.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/windows/common/MemorySample.h"
#include "tests/windows/export/ExportTestSupport.h"

namespace {

// A FOURCC video subtype.
GUID FourCCSubtype(const char (&code)[5]) {
  // FOURCC subtypes share all but Data1, so YUY2 lends the rest. The first character goes in the
  // lowest byte: "I420" gives 0x30323449.
  GUID subtype = MEDIASUBTYPE_YUY2;
  subtype.Data1 = static_cast<DWORD>(code[0]) | static_cast<DWORD>(code[1]) << 8 |
                  static_cast<DWORD>(code[2]) << 16 | static_cast<DWORD>(code[3]) << 24;
  return subtype;
}

// Changes only the stated length; the bytes of the format block stay as they were. The type comes
// by value, so the caller's own is untouched.
CMediaType WithFormatLength(CMediaType type, ULONG length) {
  type.cbFormat = length;
  return type;
}

class ExportPins : public ExportFilterTest {
 protected:
  void SetUp() override {
    ExportFilterTest::SetUp();
    // A missing pin is a fatal failure in SetUp, after which googletest skips the test body, so
    // the tests use both pointers unchecked.
    ASSERT_NE(videoIn_ = Pin(L"Video In"), nullptr);
    ASSERT_NE(audioIn_ = Pin(L"Audio In"), nullptr);
  }

  IPin *videoIn_ = nullptr;
  IPin *audioIn_ = nullptr;
};

TEST_F(ExportPins, VideoInTakesOnly32BitRgbWithAVideoFormatBlock) {
  struct Case {
    const char *name;
    CMediaType type;
    bool accepted;
  };
  // The last false cases each break one thing. 8192 pixels of 4 bytes make a row of 32768 bytes
  // while the width itself still fits 16 bits, so that case tests the row and the 70000 one tests
  // the width.
  const Case cases[] = {
      {"RGB32, VIDEOINFOHEADER, bottom-up", Rgb32Type(64, 48), true},
      {"RGB32, VIDEOINFOHEADER, top-down", Rgb32Type(64, -48), true},
      {"RGB32, VIDEOINFOHEADER2", VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2, 64, 48, 400000), true},
      {"RGB32 render target", VideoType(FourCCSubtype("7R32"), FORMAT_VideoInfo, 64, 48, 400000), true},
      {"no frame duration", Rgb32Type(64, 48, 0), true},
      {"RGB24", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 64, 48, 400000), false},
      {"ARGB32", VideoType(MEDIASUBTYPE_ARGB32, FORMAT_VideoInfo, 64, 48, 400000), false},
      {"RGB565", VideoType(MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, 64, 48, 400000), false},
      {"YUY2", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 64, 48, 400000), false},
      {"I420", VideoType(FourCCSubtype("I420"), FORMAT_VideoInfo2, 64, 48, 400000), false},
      {"UYVY", VideoType(FourCCSubtype("UYVY"), FORMAT_VideoInfo, 64, 48, 400000), false},
      {"RGB32 under an audio major type",
       [] {
         // Subtype and format block stay those of an accepted type, so only the major type can
         // cause the refusal.
         CMediaType type = Rgb32Type(64, 48);
         type.SetType(MEDIATYPE_Audio);
         return type;
       }(),
       false},
      {"format block too short", WithFormatLength(Rgb32Type(64, 48), sizeof(VIDEOINFOHEADER) - 1), false},
      {"no format block", WithFormatLength(Rgb32Type(64, 48), 0), false},
      {"zero width", Rgb32Type(0, 48), false},
      {"width beyond 16 bits", Rgb32Type(70000, 48), false},
      {"row wider than the source takes", Rgb32Type(8192, 2), false},
      {"zero height", Rgb32Type(64, 0), false},
  };
  for (const Case &c : cases) {
    // Nothing gets connected here. A refusal has to be exactly S_FALSE; an error code would fail
    // the case too.
    EXPECT_EQ(videoIn_->QueryAccept(&c.type), c.accepted ? S_OK : S_FALSE) << c.name;
  }
}

TEST_F(ExportPins, AudioInTakesPcmOfAnyLayout) {
  CMediaType shortPcm = AudioType(WAVE_FORMAT_PCM, 22050, 1, 16);
  // PCMWAVEFORMAT is 16 bytes, WAVEFORMATEX without its trailing cbSize, and has to be enough for
  // PCM. The 14 bytes of a case below end before the bits per sample.
  shortPcm.cbFormat = sizeof(PCMWAVEFORMAT);
  struct Case {
    const char *name;
    CMediaType type;
    bool accepted;
  };
  const Case cases[] = {
      {"PCM 44100 Hz stereo 16-bit", AudioType(WAVE_FORMAT_PCM, 44100, 2, 16), true},
      {"PCM 8000 Hz mono 8-bit", AudioType(WAVE_FORMAT_PCM, 8000, 1, 8), true},
      {"PCM 96000 Hz 6 channels 24-bit", AudioType(WAVE_FORMAT_PCM, 96000, 6, 24), true},
      {"PCM in a PCMWAVEFORMAT block", shortPcm, true},
      {"IEEE float", AudioType(WAVE_FORMAT_IEEE_FLOAT, 48000, 2, 32), false},
      {"PCM, no channels", AudioType(WAVE_FORMAT_PCM, 44100, 0, 16), false},
      {"PCM, block too short", WithFormatLength(AudioType(WAVE_FORMAT_PCM, 44100, 2, 16), 14), false},
      {"PCM, no format block", WithFormatLength(AudioType(WAVE_FORMAT_PCM, 44100, 2, 16), 0), false},
      {"video", Rgb32Type(64, 48), false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(audioIn_->QueryAccept(&c.type), c.accepted ? S_OK : S_FALSE) << c.name;
  }
}

TEST_F(ExportPins, TheConnectedFormatReachesTheEngine) {
  struct Case {
    const char *name;
    CMediaType type;
    AppliedVideoFormat expected;
  };
  // Durations are in 100 ns units and the rate has to arrive rounded: 10000000 / 333667 is about
  // 29.97000003 and 10000000 / 666667 about 14.9999925, both too far from 29.97 and 15.0 for
  // EXPECT_DOUBLE_EQ. A negative height arrives as a positive one with topDown set.
  const Case cases[] = {
      {"bottom-up at 29.97", Rgb32Type(64, 48, 333667), {64, 48, false, 29.97, 107}},
      {"top-down at 25", Rgb32Type(64, -48, 400000), {64, 48, true, 25.0, 107}},
      {"VIDEOINFOHEADER2 at 15", VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2, 32, 16, 666667),
       {32, 16, false, 15.0, 107}},
      // No rate: the samples' own times give each frame its length.
      {"no frame duration", Rgb32Type(64, 48, 0), {64, 48, false, 0.0, 107}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(ConnectSource(c.type, 1 << 20, 0, L"Video In"), nullptr);
    const AppliedVideoFormat applied = filter_->Recorder()->LastVideoFormat();
    EXPECT_EQ(applied.width, c.expected.width);
    EXPECT_EQ(applied.height, c.expected.height);
    EXPECT_EQ(applied.topDown, c.expected.topDown);
    EXPECT_DOUBLE_EQ(applied.frameRate, c.expected.frameRate);
    EXPECT_EQ(applied.formatCode, c.expected.formatCode);
    // ConnectedTo hands over a reference, which keeps the upstream pin valid until the Release.
    // Disconnect ends only the side it is called on, so both pins need it before the next case can
    // connect to Video In.
    IPin *upstream = nullptr;
    ASSERT_EQ(videoIn_->ConnectedTo(&upstream), S_OK);
    upstream->Disconnect();
    upstream->Release();
    videoIn_->Disconnect();
  }
}

// Sends five samples through one running export and checks the progress position as they go, then
// compares what the recorder kept of each. The samples build on each other: the position left by
// one is what the next is checked against.
TEST_F(ExportPins, SamplesCarryTheirTimesAndFormatsToTheEngine) {
  const CMediaType type = Rgb32Type(8, 4);
  CScriptedSource *source = ConnectSource(type, 1 << 20, 0, L"Video In");
  ASSERT_NE(source, nullptr);
  ComPtr<IFileSinkFilter> sink;
  ASSERT_EQ(Query(base_.Get(), IID_IFileSinkFilter, &sink), S_OK);
  ASSERT_EQ(sink->SetFileName(directory_.Wide(L"times.flc").c_str(), nullptr), S_OK);
  ComPtr<IProgressPosition> progress;
  ASSERT_EQ(Query(base_.Get(), IID_IProgressPosition, &progress), S_OK);
  // The file name and the connection have to be there first, since the filter refuses to pause
  // without either.
  ASSERT_EQ(graph_.Control()->Run(), S_OK);

  // 8 x 4 pixels of 4 bytes: 128 bytes, the length expected of every full sample below.
  const std::vector<uint8_t> frame = SolidFrame(8, 4, 0xFF204080);
  const LONG bytes = static_cast<LONG>(frame.size());
  REFERENCE_TIME start = 0, stop = 400000;
  EXPECT_EQ(source->Send(frame.data(), bytes, &start, &stop), S_OK);
  double seconds = 0;
  EXPECT_EQ(progress->GetPosition(&seconds), S_OK);
  // The position is the sample's stop time: 400000 units of 100 ns are 0.04 s.
  EXPECT_DOUBLE_EQ(seconds, 0.04);

  // No times: delivered at 0, the position stays.
  EXPECT_EQ(source->Send(frame.data(), bytes, nullptr, nullptr), S_OK);
  EXPECT_EQ(progress->GetPosition(&seconds), S_OK);
  EXPECT_DOUBLE_EQ(seconds, 0.04);

  // A start time only: a sample without a length of its own.
  start = 800000;
  EXPECT_EQ(source->Send(frame.data(), bytes, &start, nullptr), S_OK);
  EXPECT_EQ(progress->GetPosition(&seconds), S_OK);
  // With no stop time the start serves as both, so the recorder is expected to hold 0.08 twice.
  EXPECT_DOUBLE_EQ(seconds, 0.08);

  // A frame shorter than its picture is refused, not read past.
  start = 1200000, stop = 1600000;
  EXPECT_EQ(source->Send(frame.data(), bytes - 1, &start, &stop), E_FAIL);

  // A carried type is taken without a check: RGB24 reaches the engine.
  CMediaType changed = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 16, -8, 400000);
  start = 1600000, stop = 2000000;
  // Even at three bytes a pixel a 16 x 8 picture takes 384 bytes and only 128 are sent, so the
  // result is not compared; the format the engine was given is what counts.
  source->Send(frame.data(), bytes, &start, &stop, &changed);
  const AppliedVideoFormat applied = filter_->Recorder()->LastVideoFormat();
  EXPECT_EQ(applied.formatCode, 103);
  EXPECT_EQ(applied.width, 16);
  EXPECT_EQ(applied.height, 8);
  EXPECT_TRUE(applied.topDown);
  // The carried type has also replaced the pin's connection type. ConnectionMediaType fills in a
  // copy whose format block belongs to the caller, hence the Free.
  AM_MEDIA_TYPE connected;
  ASSERT_EQ(videoIn_->ConnectionMediaType(&connected), S_OK);
  EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24);
  CMediaType::Free(connected);

  const std::vector<DeliveredSample> samples = filter_->Recorder()->VideoSamples();
  // Fatal, because the loop below indexes the five expected entries by the number of samples. The
  // refused fourth one counts too: the recorder notes it with its 127 bytes.
  ASSERT_EQ(samples.size(), 5u);
  const DeliveredSample expected[] = {{0.0, 0.04, 128}, {0.0, 0.0, 128}, {0.08, 0.08, 128}, {0.12, 0.16, 127},
                                      {0.16, 0.2, 128}};
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_DOUBLE_EQ(samples[i].startSeconds, expected[i].startSeconds) << i;
    EXPECT_DOUBLE_EQ(samples[i].stopSeconds, expected[i].stopSeconds) << i;
    EXPECT_EQ(samples[i].length, expected[i].length) << i;
  }
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
}

// A length claimed beyond the sample's buffer is not read: the engine gets
// the buffer's bytes, a byte short of the frame, and refuses them.
TEST_F(ExportPins, ALengthClaimedBeyondTheBufferIsNotRead) {
  ASSERT_NE(ConnectSource(Rgb32Type(8, 4), 1 << 20, 0, L"Video In"), nullptr);
  ComPtr<IFileSinkFilter> sink;
  ASSERT_EQ(Query(base_.Get(), IID_IFileSinkFilter, &sink), S_OK);
  ASSERT_EQ(sink->SetFileName(directory_.Wide(L"claimed.flc").c_str(), nullptr), S_OK);
  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  std::vector<uint8_t> frame = SolidFrame(8, 4, 0xFF204080);
  // Taken before pop_back, so the sample claims 128 bytes while its buffer holds 127.
  const LONG bytes = static_cast<LONG>(frame.size());
  frame.pop_back();
  // Given no size, the sample answers GetSize with the 127 bytes it holds, which is the limit the
  // pin has to apply. It lives on the stack and its reference count is a dummy, so nothing may
  // keep it after the test ends.
  CMemorySample sample(frame);
  ASSERT_EQ(sample.SetActualDataLength(bytes), S_OK);
  REFERENCE_TIME start = 0, stop = 400000;
  sample.SetTime(&start, &stop);
  // Receive is called on the pin directly, so the sample arrives as it was made, without passing
  // through the connected source.
  ComPtr<IMemInputPin> memInput;
  ASSERT_EQ(Query(videoIn_, IID_IMemInputPin, &memInput), S_OK);
  EXPECT_EQ(memInput->Receive(&sample), E_FAIL);
  const std::vector<DeliveredSample> samples = filter_->Recorder()->VideoSamples();
  ASSERT_EQ(samples.size(), 1u);
  // The recorder sees the length cut to the buffer, 127, and not the claimed 128.
  EXPECT_EQ(samples[0].length, uint32_t(bytes - 1));
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
}

}  // namespace
