// The export filter in a graph under faults: Stop while paused, before any
// sample, after an upstream stalled or ended one pin only; samples after
// Stop; a format change carried by a sample; outputs that cannot be written;
// the format's frame limit. Each Stop must return, the file hold every frame
// accepted, and a failure reach the host as EC_ERRORABORT at once, and only
// a failure.
//
// The request time-out that would end a stalled export by itself is an
// hour here: a Stop that only returned through it hangs the test.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/windows/export/ExportTestSupport.h"

namespace {

const int kWidth = 16, kHeight = 8;
const REFERENCE_TIME kFrame = 400000;  // 25 frames per second
const LONG kAudioChunkBytes = 1764 * 4;  // 40 ms of 44.1 kHz stereo 16-bit PCM

class ExportFilterFaults : public ExportFilterTest {
 protected:
  void SetUp() override {
    ExportFilterTest::SetUp();
    CExportTimings timings;
    timings.requestTimeOut = 3600 * 1000;
    filter_->Recorder()->SetTimings(timings);
    ASSERT_EQ(Query(base_.Get(), IID_IFileSinkFilter, &sink_), S_OK);
  }

  CScriptedSource *AddVideo(LONG bufferBytes = kWidth * kHeight * 4) {
    return ConnectSource(Rgb32Type(kWidth, -kHeight), bufferBytes, 0, L"Video In");
  }
  CScriptedSource *AddAudio() {
    return ConnectSource(AudioType(WAVE_FORMAT_PCM, 44100, 2, 16), kAudioChunkBytes, 0, L"Audio In");
  }
  void SetFileName(const std::wstring &name) { ASSERT_EQ(sink_->SetFileName(name.c_str(), nullptr), S_OK); }

  static HRESULT SendFrame(CScriptedSource *video, int index, const AM_MEDIA_TYPE *carried = nullptr,
                           int width = kWidth, int height = kHeight) {
    REFERENCE_TIME start = index * kFrame, stop = start + kFrame;
    const std::vector<uint8_t> frame = SolidFrame(width, height, 0xFF000000u | (index * 0x1F2F3Fu & 0xFFFFFF));
    return video->Send(frame.data(), static_cast<LONG>(frame.size()), &start, &stop, carried);
  }
  static HRESULT SendChunk(CScriptedSource *audio, int index) {
    REFERENCE_TIME start = index * kFrame, stop = start + kFrame;
    const std::vector<uint8_t> silence(kAudioChunkBytes, 0);
    return audio->Send(silence.data(), kAudioChunkBytes, &start, &stop);
  }

  ComPtr<IFileSinkFilter> sink_;
};

TEST_F(ExportFilterFaults, StopWhilePausedFinishesTheFileOfThePausedSamples) {
  CScriptedSource *video = AddVideo();
  const std::wstring name = directory_.Wide(L"paused.flc");
  SetFileName(name);
  ASSERT_EQ(graph_.Control()->Pause(), S_OK);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SendFrame(video, i), S_OK) << i;
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_EQ(ReadFlcHeader(name).frames, 4);
}

// A host's Pause-to-Stop cue, or a run stopped before any sample: no frame,
// no file, and no failure to report.
TEST_F(ExportFilterFaults, StopBeforeAnySampleWritesNoFileAndReportsNothing) {
  AddVideo();
  AddAudio();
  const std::wstring name = directory_.Wide(L"nothing.flc");
  SetFileName(name);
  for (bool run : {false, true}) {
    SCOPED_TRACE(run ? "running" : "paused");
    ASSERT_EQ(run ? graph_.Control()->Run() : graph_.Control()->Pause(), S_OK);
    EXPECT_EQ(graph_.Control()->Stop(), S_OK);
    EXPECT_FALSE(HasEvent(graph_.Events(200), EC_ERRORABORT));
    EXPECT_FALSE(FileExists(name));
  }
}

// Only "Audio In" connected: a valid export that writes no file (FLC has no
// sound) and fails nothing.
TEST_F(ExportFilterFaults, AnAudioOnlyExportWritesNoFileAndReportsNothing) {
  CScriptedSource *audio = AddAudio();
  const std::wstring name = directory_.Wide(L"audio-only.flc");
  SetFileName(name);
  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SendChunk(audio, i), S_OK) << i;
  EXPECT_EQ(audio->End(), S_OK);
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_FALSE(HasEvent(graph_.Events(200), EC_ERRORABORT));
  EXPECT_FALSE(FileExists(name));
}

TEST_F(ExportFilterFaults, SamplesAfterStopAreRefusedAndTheNextRunStartsAfresh) {
  CScriptedSource *video = AddVideo();
  const std::wstring name = directory_.Wide(L"after-stop.flc");
  SetFileName(name);
  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendFrame(video, i), S_OK);
  ASSERT_EQ(graph_.Control()->Stop(), S_OK);

  // Straight into the pin, as an upstream that missed the Stop would.
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(Query(Pin(L"Video In"), IID_IMemInputPin, &input), S_OK);
  ComPtr<IMemAllocator> allocator;
  ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                             allocator.OutVoid()),
            S_OK);
  ALLOCATOR_PROPERTIES request = {1, kWidth * kHeight * 4, 1, 0}, granted = {};
  ASSERT_EQ(allocator->SetProperties(&request, &granted), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ComPtr<IMediaSample> late;
  ASSERT_EQ(allocator->GetBuffer(late.Out(), nullptr, nullptr, 0), S_OK);
  late->SetActualDataLength(kWidth * kHeight * 4);
  REFERENCE_TIME start = 3 * kFrame, stop = 4 * kFrame;
  late->SetTime(&start, &stop);
  EXPECT_NE(input->Receive(late.Get()), S_OK);
  late.Reset();
  allocator->Decommit();
  EXPECT_EQ(ReadFlcHeader(name).frames, 3) << "the finished file changed";

  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  EXPECT_EQ(SendFrame(video, 0), S_OK);
  ASSERT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_EQ(ReadFlcHeader(name).frames, 1);
}

// One pin's upstream ends or stalls while the other's goes on; Stop then
// finishes the file with every frame.
TEST_F(ExportFilterFaults, OnePinEndingOrStallingDoesNotHoldUpStop) {
  CScriptedSource *video = AddVideo();
  CScriptedSource *audio = AddAudio();
  struct Case {
    const char *name;
    bool faultOnVideo, endOfStream;
  } cases[] = {
      {"audio ends early", false, true},
      {"audio stalls", false, false},
      {"video ends early", true, true},
      {"video stalls", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring name = directory_.Wide(L"one-pin.flc");
    SetFileName(name);
    ASSERT_EQ(graph_.Control()->Run(), S_OK);
    const int faultAt = 3, total = 10;
    int frames = 0;
    for (int i = 0; i < total; ++i) {
      if (i == faultAt && c.endOfStream) {
        EXPECT_EQ((c.faultOnVideo ? video : audio)->End(), S_OK);
      }
      const bool faulty = i >= faultAt;
      if (!(faulty && c.faultOnVideo)) {
        EXPECT_EQ(SendFrame(video, i), S_OK) << i;
        ++frames;
      }
      if (!(faulty && !c.faultOnVideo)) {
        EXPECT_EQ(SendChunk(audio, i), S_OK) << i;
      }
    }
    EXPECT_EQ(graph_.Control()->Stop(), S_OK);
    EXPECT_FALSE(HasEvent(graph_.Events(0), EC_ERRORABORT));
    EXPECT_EQ(ReadFlcHeader(name).frames, frames);
  }
}

// A sample that carries a larger format, with frames still queued: every
// frame reaches the file, which keeps the size the pin connected with.
TEST_F(ExportFilterFaults, AFormatChangeCarriedByASampleLosesNoFrame) {
  CScriptedSource *video = AddVideo(2 * kWidth * 2 * kHeight * 4);
  const std::wstring name = directory_.Wide(L"format-change.flc");
  SetFileName(name);
  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  const CMediaType larger = Rgb32Type(2 * kWidth, -2 * kHeight);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendFrame(video, i), S_OK);
  EXPECT_EQ(SendFrame(video, 3, &larger, 2 * kWidth, 2 * kHeight), S_OK);
  for (int i = 4; i < 6; ++i) EXPECT_EQ(SendFrame(video, i, nullptr, 2 * kWidth, 2 * kHeight), S_OK);
  EXPECT_EQ(video->End(), S_OK);
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_FALSE(HasEvent(graph_.Events(0), EC_ERRORABORT));
  const FlcHeader header = ReadFlcHeader(name);
  EXPECT_EQ(header.frames, 6);
  EXPECT_EQ(header.width, kWidth);
  EXPECT_EQ(header.height, kHeight);
}

// A carried type the export cannot take (24-bit RGB): that sample is
// refused, and the export goes on once a type it takes comes back.
TEST_F(ExportFilterFaults, ASampleCarryingATypeTheExportCannotTakeIsRefused) {
  CScriptedSource *video = AddVideo();
  const std::wstring name = directory_.Wide(L"refused-type.flc");
  SetFileName(name);
  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  const CMediaType rgb24 = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, kWidth, -kHeight, kFrame);
  const CMediaType rgb32 = Rgb32Type(kWidth, -kHeight);
  EXPECT_EQ(SendFrame(video, 0), S_OK);
  EXPECT_EQ(SendFrame(video, 1, &rgb24), E_FAIL);
  EXPECT_EQ(SendFrame(video, 2), E_FAIL) << "still 24-bit";
  EXPECT_EQ(SendFrame(video, 3, &rgb32), S_OK);
  EXPECT_EQ(video->End(), S_OK);
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_FALSE(HasEvent(graph_.Events(0), EC_ERRORABORT));
  EXPECT_EQ(ReadFlcHeader(name).frames, 4) << "frame 0 held over the two refused ones, then frame 3";
}

// An output that cannot be written is reported while the upstreams are
// still pushing: EC_ERRORABORT with the failure's HRESULT comes before any
// end of stream or Stop, and from then on both pins refuse every sample.
// (The device stays: the system refuses to delete it, which the native
// tests check.)
TEST_F(ExportFilterFaults, AWriteFailureIsReportedAtOnceAndBothPinsRefuseFromThenOn) {
  CScriptedSource *video = AddVideo();
  CScriptedSource *audio = AddAudio();
  const struct {
    const char *what;
    std::wstring name;
    HRESULT reported;
    int refusedBefore;  // frames: a missing directory is found at the first
  } cases[] = {
      {"missing directory", directory_.Wide(L"missing\\out.flc"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), 100},
      {"full device", L"Z:\\dev\\full", HRESULT_FROM_WIN32(ERROR_DISK_FULL), 2000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SetFileName(c.name);
    ASSERT_EQ(graph_.Control()->Run(), S_OK);
    int frames = 0;
    while (frames < 2000 && SendFrame(video, frames) == S_OK && SendChunk(audio, frames) == S_OK) ++frames;
    EXPECT_LT(frames, c.refusedBefore) << "the pins went on taking samples";
    LONG_PTR reported = 0;
    ASSERT_TRUE(graph_.WaitForEvent(EC_ERRORABORT, 5000, &reported));
    EXPECT_EQ(static_cast<HRESULT>(reported), c.reported);
    EXPECT_TRUE(FAILED(SendFrame(video, frames + 1)));
    EXPECT_TRUE(FAILED(SendChunk(audio, frames + 1)));
    EXPECT_EQ(graph_.Control()->Stop(), S_OK);
    EXPECT_FALSE(HasEvent(graph_.Events(0), EC_ERRORABORT)) << "reported twice";
  }
}

// A picture held past the format's 65535 frames: the file is finished at
// the limit and reported with its own HRESULT, and later frames are refused.
TEST_F(ExportFilterFaults, TheFormatsFrameLimitEndsTheFileAndIsReportedAsSuch) {
  CScriptedSource *video = AddVideo();
  const std::wstring name = directory_.Wide(L"limit.flc");
  SetFileName(name);
  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  ASSERT_EQ(SendFrame(video, 0), S_OK);
  // From an hour on, beyond 65535 frames of 40 ms: once the look-ahead lets
  // go, the first picture's hold fills the file.
  const int kAnHourOfFrames = 90000;
  int frames = 1;
  while (frames < 2000 && SendFrame(video, kAnHourOfFrames + frames) == S_OK) ++frames;
  EXPECT_LT(frames, 2000) << "frames past the limit were taken";
  LONG_PTR reported = 0;
  ASSERT_TRUE(graph_.WaitForEvent(EC_ERRORABORT, 5000, &reported));
  EXPECT_EQ(static_cast<HRESULT>(reported), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
  EXPECT_TRUE(FAILED(SendFrame(video, 2 * kAnHourOfFrames)));
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
  const FlcHeader header = ReadFlcHeader(name);
  EXPECT_TRUE(header.valid);
  EXPECT_EQ(header.frames, 65535);
}

// With "Audio In" connected and no sound arriving, the exporter waits for
// sound while the video queue fills and the video upstream is held back,
// here for an hour: every settings call of the host still returns at once
// (a call that waited would hang the test, and ctest's limit fail it), and
// Stop releases the held upstream.
TEST_F(ExportFilterFaults, SettingsCallsNeverWaitForAHeldBackUpstream) {
  CExportTimings timings;
  timings.requestTimeOut = 3600 * 1000;
  timings.backPressureSleep = 3600 * 1000;
  timings.backPressureTries = 1;
  filter_->Recorder()->SetTimings(timings);
  CScriptedSource *video = AddVideo();
  AddAudio();
  SetFileName(directory_.Wide(L"held.flc"));
  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  const int kFrames = 8;
  std::atomic<int> sent{0};
  std::thread upstream([&] {
    for (int i = 0; i < kFrames && SendFrame(video, i) == S_OK; ++i) ++sent;
  });
  // Two frames queued behind the one the exporter holds: a later one waits.
  for (int waited = 0; sent < 3 && waited < 10000; ++waited) Sleep(1);
  Sleep(100);
  const int held = sent;
  EXPECT_LT(held, kFrames) << "the upstream was not held back";

  ComPtr<IQuickTimeExportSettings> settings;
  ComPtr<IVideoCodecSettings> videoCodec;
  ComPtr<IAudioCodecSettings> audioCodec;
  ComPtr<IProgressPosition> progress;
  ASSERT_EQ(Query(base_.Get(), IID_IQuickTimeExportSettings, &settings), S_OK);
  ASSERT_EQ(Query(base_.Get(), IID_IVideoCodecSettings, &videoCodec), S_OK);
  ASSERT_EQ(Query(base_.Get(), IID_IAudioCodecSettings, &audioCodec), S_OK);
  ASSERT_EQ(Query(base_.Get(), IID_IProgressPosition, &progress), S_OK);
  BYTE quality = 0;
  LONG value = 0;
  double seconds = 0;
  EXPECT_EQ(settings->SetQuality(75), S_OK);
  EXPECT_EQ(settings->GetQuality(&quality), S_OK);
  EXPECT_EQ(quality, 75);
  EXPECT_EQ(settings->SetVideoDataRate(1000000), S_OK);
  EXPECT_EQ(settings->GetVideoDataRate(&value), S_OK);
  EXPECT_EQ(settings->SetAudioDataRate(64000), S_OK);
  EXPECT_EQ(settings->GetAudioDataRate(&value), S_OK);
  EXPECT_EQ(value, 64000);
  EXPECT_EQ(videoCodec->SetCodec(0), S_OK);
  EXPECT_EQ(videoCodec->GetQuality(&quality), S_OK);
  EXPECT_EQ(videoCodec->GetDataRate(&value), S_OK);
  EXPECT_EQ(value, 1000000);
  EXPECT_EQ(audioCodec->GetCodec(&value), S_OK);
  EXPECT_EQ(progress->GetPosition(&seconds), S_OK);
  EXPECT_EQ(sent, held) << "no longer held";

  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
  upstream.join();
  EXPECT_EQ(ReadFlcHeader(directory_.Wide(L"held.flc")).frames, held);
}

// A host that lets go of the filter without ever stopping it: the filter's
// release finishes the export (the file holds every frame) rather than
// leaving its worker on a deleted engine. The upstream is stopped and
// disconnected so that nothing but the host holds the filter.
TEST(ExportFilterRelease, ReleasingAPausedFilterFinishesItsFile) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    CTempDirectory directory;
    const std::wstring name = directory.Wide(L"released.flc");
    ComPtr<IBaseFilter> exporter, upstream;
    Hold(new CObservedExportFilter(), &exporter);
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(Query(exporter.Get(), IID_IFileSinkFilter, &sink), S_OK);
    ASSERT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
    const CMediaType type = Rgb32Type(kWidth, -kHeight);
    CScriptedSource *source = new CScriptedSource(type, kWidth * kHeight * 4, 0);
    Hold(source, &upstream);
    ComPtr<IPin> videoIn;
    ASSERT_NE(FindPin(exporter.Get(), L"Video In", &videoIn), nullptr);
    ASSERT_EQ(source->OutputPin()->Connect(videoIn.Get(), &type), S_OK);
    ASSERT_EQ(exporter->Pause(), S_OK);
    ASSERT_EQ(upstream->Pause(), S_OK);
    const std::vector<uint8_t> frame = SolidFrame(kWidth, kHeight, 0xFF336699u);
    for (int i = 0; i < 3; ++i) {
      REFERENCE_TIME start = i * kFrame, stop = start + kFrame;
      EXPECT_EQ(source->Send(frame.data(), static_cast<LONG>(frame.size()), &start, &stop), S_OK) << i;
    }
    ASSERT_EQ(upstream->Stop(), S_OK);
    ASSERT_EQ(source->OutputPin()->Disconnect(), S_OK);
    videoIn.Reset();
    sink.Reset();
    exporter.Reset();  // the last reference: the export is still open
    const FlcHeader header = ReadFlcHeader(name);
    EXPECT_TRUE(header.valid);
    EXPECT_EQ(header.frames, 3);
  }
  CoUninitialize();
}

}  // namespace
