#include "qtexport/QuickTimeExport2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "qtexport/QuickTimeVideoExport2.h"
#include "tests/export/ExportTestSupport.h"
#ifndef _WIN32
#include "platform/win32/native/FaultInjection.h"
#endif

namespace {

const uint16_t kWidth = 16, kHeight = 8;
const uint32_t kFrameBytes = kWidth * kHeight * 4;

// An engine that lets the test reach its video source while it is open.
class CObservedEngine : public CQuickTimeExport2 {
 public:
  CQuickTimeVideoExport2 *video = nullptr;

 protected:
  CQuickTimeVideoExport2 *CreateVideoSource() override { return video = CQuickTimeExport2::CreateVideoSource(); }
};

bool Exists(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file) std::fclose(file);
  return file != nullptr;
}

void Touch(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fputs("old", file);
  std::fclose(file);
}

// What the file's header says: frame count, size, and whether it is finished.
struct FlcHeader {
  bool read = false;
  int frames = 0, width = 0, height = 0, flags = 0;
};

FlcHeader ReadHeader(std::FILE *file) {
  FlcHeader header;
  uint8_t bytes[128];
  header.read = std::fseek(file, 0, SEEK_SET) == 0 && std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes &&
                bytes[4] == 0x12 && bytes[5] == 0xAF;
  if (!header.read) return header;
  auto u16 = [&](int at) { return bytes[at] | bytes[at + 1] << 8; };
  header.frames = u16(6), header.width = u16(8), header.height = u16(10), header.flags = u16(14);
  return header;
}

FlcHeader ReadHeader(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return FlcHeader();
  const FlcHeader header = ReadHeader(file);
  std::fclose(file);
  return header;
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override { Configure(engine, TestPath("engine.flc"), true, false); }

  static void Configure(CQuickTimeExport2 &target, const std::string &path, bool video, bool audio) {
    CExportTimings timings = ShortTimings();
    timings.requestTimeOut = 20000;  // never while a test is feeding the export
    target.SetTimings(timings);
    target.SetOutputType(kFlcFileType);
    target.SetVideoCodec(0);
    target.SetAudioCodec(static_cast<OSType>(-1));
    target.SetFileName(path.c_str());
    target.SetVideoConnected(video);
    target.SetAudioConnected(audio);
    target.SetVideoFormat(kWidth, kHeight, true, 25, 107);
    target.SetAudioFormat(8000, 1, 16);
  }

  // Frames of one grey level each, a frame period apart from `first` on.
  static bool DeliverFrames(CQuickTimeExport2 &target, int count, int first = 0) {
    bool taken = true;
    for (int i = first; i < first + count; ++i) {
      const std::vector<uint8_t> frame(kFrameBytes, static_cast<uint8_t>(i * 16));
      taken = target.DeliverVideo(frame.data(), kFrameBytes, i * 0.04, (i + 1) * 0.04) && taken;
    }
    return taken;
  }

  CObservedEngine engine;
};

TEST_F(Engine, WritesEveryDeliveredFrameByTheTimeCloseReturns) {
  ASSERT_TRUE(engine.Open());
  EXPECT_TRUE(DeliverFrames(engine, 12));
  // No end of stream: Close itself lets the queue drain into the file.
  engine.Close();
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_EQ(engine.LastExportResult(), noErr);
  const FlcHeader header = ReadHeader(TestPath("engine.flc"));
  ASSERT_TRUE(header.read);
  EXPECT_EQ(header.frames, 12);
  EXPECT_EQ(header.width, kWidth);
  EXPECT_EQ(header.height, kHeight);
  EXPECT_EQ(header.flags, 3);
}

TEST_F(Engine, TwoExportsInARowRewriteOneFile) {
  for (int frames : {7, 3}) {
    ASSERT_TRUE(engine.Open());
    EXPECT_TRUE(DeliverFrames(engine, frames));
    EXPECT_TRUE(engine.EndVideo());
    engine.Close();
    EXPECT_EQ(engine.LastExportResult(), noErr);
    EXPECT_EQ(ReadHeader(TestPath("engine.flc")).frames, frames);
  }
}

TEST_F(Engine, AnOpenFileIsWrittenThroughAndStaysTheCallers) {
  // The name stays set: an export into an open file must neither delete nor
  // write it.
  Touch(TestPath("engine.flc"));
  std::FILE *file = std::fopen(TestPath("engine-open.flc").c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  engine.SetOutputFile(file);
  ASSERT_TRUE(engine.Open());
  EXPECT_TRUE(DeliverFrames(engine, 3));
  EXPECT_TRUE(engine.EndVideo());
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), noErr);
  const FlcHeader header = ReadHeader(file);  // still open, flushed
  EXPECT_TRUE(header.read);
  EXPECT_EQ(header.frames, 3);
  EXPECT_EQ(std::fclose(file), 0);
  std::FILE *named = std::fopen(TestPath("engine.flc").c_str(), "rb");
  ASSERT_NE(named, nullptr);
  char old[8] = {};
  EXPECT_EQ(std::fread(old, 1, sizeof old, named), 3u);
  std::fclose(named);
  EXPECT_STREQ(old, "old");
  std::remove(TestPath("engine-open.flc").c_str());
}

TEST_F(Engine, RefusesSamplesWhenNoExportIsOpen) {
  EXPECT_FALSE(DeliverFrames(engine, 1));
  ASSERT_TRUE(engine.Open());
  EXPECT_TRUE(DeliverFrames(engine, 1));
  EXPECT_TRUE(engine.EndVideo());
  EXPECT_FALSE(DeliverFrames(engine, 1, 1)) << "a frame after the end of the stream";
  engine.Close();
  EXPECT_FALSE(DeliverFrames(engine, 1, 2));
  const std::vector<uint8_t> chunk(160);
  EXPECT_FALSE(engine.DeliverAudio(chunk.data(), 160, 0, 0.01));
  engine.Close();  // closing again does nothing
}

TEST_F(Engine, OpenWhileOpenChangesNothing) {
  ASSERT_TRUE(engine.Open());
  engine.SetFileName(TestPath("engine-other.flc").c_str());
  EXPECT_TRUE(engine.Open());
  EXPECT_TRUE(DeliverFrames(engine, 2));
  engine.Close();
  EXPECT_EQ(ReadHeader(TestPath("engine.flc")).frames, 2);
  EXPECT_FALSE(Exists(TestPath("engine-other.flc")));
}

TEST_F(Engine, OpenFailsForANameTheFileSpecificationCannotHold) {
  const std::string directory = TestPath("");
  for (size_t length : {size_t(256), size_t(259), size_t(400)}) {
    SCOPED_TRACE(length);
    const std::string name = directory + std::string(length - directory.size(), 'n');
    if (length < CQuickTimeExport2::kFileNameSize) Touch(name);
    engine.SetFileName(name.c_str());
    EXPECT_FALSE(engine.Open());
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_FALSE(Exists(name.substr(0, 255))) << "wrote to a shortened name";
    if (length < CQuickTimeExport2::kFileNameSize) {
      EXPECT_TRUE(Exists(name)) << "deleted the old file for nothing";
    }
    std::remove(name.c_str());
  }
  engine.SetFileName("");
  EXPECT_FALSE(engine.Open());
}

TEST_F(Engine, WithNeitherPinConnectedOpenFailsAndLeavesNoFile) {
  const std::string path = TestPath("engine-unconnected.flc");
  Touch(path);
  Configure(engine, path, false, false);
  EXPECT_FALSE(engine.Open());
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_FALSE(Exists(path));
}

TEST_F(Engine, AnExportThatCannotWriteItsFileEndsCleanlyAndSaysWhy) {
  Configure(engine, TestPath("no-such-directory/out.flc"), true, false);
  ASSERT_TRUE(engine.Open());
  DeliverFrames(engine, 3);
  engine.EndVideo();
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), fnfErr);
  // The next export into a good name succeeds again.
  engine.SetFileName(TestPath("engine.flc").c_str());
  ASSERT_TRUE(engine.Open());
  DeliverFrames(engine, 1);
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), noErr);
}

// A file that cannot be written ends the export as soon as the exporter
// learns it, with the upstreams still pushing: the failure is known before
// Close, and from then on both tracks refuse every sample.
TEST_F(Engine, AWriteFailureEndsTheExportAtOnceAndRefusesLaterSamples) {
  struct Case {
    const char *name;
    std::string path;
    ComponentResult reported;
    int refusedBefore;  // frames: the failure is known at the first one
  } cases[] = {
      {"missing directory", TestPath("no-such-directory/out.flc"), fnfErr, 100},
#ifndef _WIN32
      {"full device", "/dev/full", dskFulErr, 2000},  // known when the file's buffer is flushed
#endif
  };
  const std::vector<uint8_t> chunk(320);  // 20 ms at 8 kHz, 16-bit mono
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Configure(engine, c.path, true, true);
    ASSERT_TRUE(engine.Open());
    int frames = 0;
    while (frames < 2000 && DeliverFrames(engine, 1, frames) &&
           engine.DeliverAudio(chunk.data(), 320, frames * 0.04, frames * 0.04 + 0.02))
      ++frames;
    EXPECT_LT(frames, c.refusedBefore) << "the export went on taking samples";
    ASSERT_TRUE(EventuallyTrue([this] { return engine.LastExportResult() != noErr; }));
    EXPECT_EQ(engine.LastExportResult(), c.reported);
    EXPECT_FALSE(DeliverFrames(engine, 1, frames + 1));
    EXPECT_FALSE(engine.DeliverAudio(chunk.data(), 320, frames * 0.04, frames * 0.04 + 0.02));
    engine.Close();
    EXPECT_EQ(engine.LastExportResult(), c.reported);
  }
}

// A picture held past the format's 65535 frames: the file is finished at
// the limit, the export ends with its own result, and later frames are
// refused.
TEST_F(Engine, TheFormatsFrameLimitFinishesTheFileAndRefusesLaterFrames) {
  const std::string path = TestPath("engine-limit.flc");
  Configure(engine, path, true, false);
  ASSERT_TRUE(engine.Open());
  const std::vector<uint8_t> frame(kFrameBytes, 0x80);
  ASSERT_TRUE(engine.DeliverVideo(frame.data(), kFrameBytes, 0, 0.04));
  // 40 ms apart from an hour on, beyond 65535 frames of 40 ms: once the
  // look-ahead lets go, the first picture's hold fills the file.
  int frames = 1;
  while (frames < 2000 &&
         engine.DeliverVideo(frame.data(), kFrameBytes, 3600 + frames * 0.04, 3600 + (frames + 1) * 0.04))
    ++frames;
  EXPECT_LT(frames, 2000) << "frames past the limit were taken";
  ASSERT_TRUE(EventuallyTrue([this] { return engine.LastExportResult() != noErr; }));
  EXPECT_EQ(engine.LastExportResult(), fsDataTooBigErr);
  EXPECT_FALSE(engine.DeliverVideo(frame.data(), kFrameBytes, 7200, 7200.04));
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), fsDataTooBigErr);
  const FlcHeader header = ReadHeader(path);
  ASSERT_TRUE(header.read);
  EXPECT_EQ(header.frames, 65535);
  EXPECT_EQ(header.flags, 3) << "the file was not finished";
}

TEST_F(Engine, AnExportWithoutFramesIsReportedAndWritesNoFile) {
  const std::string path = TestPath("engine-audio-only.flc");
  Configure(engine, path, false, true);
  ASSERT_TRUE(engine.Open());
  const std::vector<uint8_t> chunk(1600);
  EXPECT_TRUE(engine.DeliverAudio(chunk.data(), 1600, 0, 0.1));
  engine.EndAudio();
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), eofErr);
  EXPECT_FALSE(Exists(path));
}

TEST_F(Engine, VideoAndAudioFromTwoStreamingThreads) {
  Configure(engine, TestPath("engine-av.flc"), true, true);
  ASSERT_TRUE(engine.Open());
  auto audio = StartCall([this] {
    bool taken = true;
    const std::vector<uint8_t> chunk(1600);  // a tenth of a second at 8 kHz
    for (int i = 0; i < 10; ++i) taken = engine.DeliverAudio(chunk.data(), 1600, i * 0.1, (i + 1) * 0.1) && taken;
    engine.EndAudio();
    return taken;
  });
  auto video = StartCall([this] {
    const bool taken = DeliverFrames(engine, 25);
    engine.EndVideo();
    return taken;
  });
  ASSERT_TRUE(audio->Finished(60000));
  ASSERT_TRUE(video->Finished(60000));
  engine.Close();
  EXPECT_TRUE(audio->result);
  EXPECT_TRUE(video->result);
  EXPECT_EQ(engine.LastExportResult(), noErr);
  EXPECT_EQ(ReadHeader(TestPath("engine-av.flc")).frames, 25);
}

TEST_F(Engine, CloseUnderAStreamingThreadThatKeepsDelivering) {
  ASSERT_TRUE(engine.Open());
  auto producer = StartCall([this] {
    int taken = 0;
    while (DeliverFrames(engine, 1, taken)) ++taken;
    return taken;
  });
  ASSERT_TRUE(EventuallyTrue([this] { return engine.video->FilledCount() > 0 || engine.LastExportResult(); }));
  engine.Close();
  ASSERT_TRUE(producer->Finished());
  EXPECT_GT(producer->result, 0);
  EXPECT_EQ(ReadHeader(TestPath("engine.flc")).frames, producer->result);
}

// A host that releases the filter without stopping the graph deletes the
// engine with an export open: the destructor finishes it first, so that the
// worker never runs on a deleted engine and the file is complete.
TEST_F(Engine, DeletingTheEngineWithAnExportOpenFinishesTheFile) {
  const std::string path = TestPath("engine-deleted.flc");
  {
    std::unique_ptr<CQuickTimeExport2> open(new CQuickTimeExport2);
    Configure(*open, path, true, false);
    ASSERT_TRUE(open->Open());
    EXPECT_TRUE(DeliverFrames(*open, 4));
  }
  const FlcHeader header = ReadHeader(path);
  ASSERT_TRUE(header.read);
  EXPECT_EQ(header.frames, 4);
  EXPECT_EQ(header.flags, 3);
}

TEST_F(Engine, CloseSleepsItsFirstIntervalBeforeItPollsTheWorker) {
  CExportTimings timings = ShortTimings();
  timings.closeFirstSleep = 120;
  engine.SetTimings(timings);
  ASSERT_TRUE(engine.Open());
  DeliverFrames(engine, 1);
  const auto before = std::chrono::steady_clock::now();
  engine.Close();
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(120));
}

// With "Audio In" connected and no sound arriving, the exporter waits for
// sound while the video queue fills and the video producer is held back.
// The hold lasts an hour here: a settings call that waited for it would hang
// the test (and ctest's limit fail it).
TEST_F(Engine, SettingsCallsNeverWaitForAHeldBackDelivery) {
  const DWORD kAnHour = 3600 * 1000;
  Configure(engine, TestPath("engine-held.flc"), true, true);
  CExportTimings timings = ShortTimings();
  timings.requestTimeOut = kAnHour;
  timings.backPressureSleep = kAnHour;
  timings.backPressureTries = 1;
  engine.SetTimings(timings);
  ASSERT_TRUE(engine.Open());
  auto producer = StartCall([this] { return DeliverFrames(engine, 5); });
  ASSERT_TRUE(EventuallyTrue([this] { return engine.video->FilledCount() >= 2; }));
  Sleep(20);  // into the wait

  engine.SetQuality(75);
  EXPECT_EQ(engine.GetQuality(), 75);
  engine.SetVideoDataRate(1000000);
  EXPECT_EQ(engine.GetVideoDataRate(), 1000000);
  engine.SetAudioDataRate(64000);
  EXPECT_EQ(engine.GetAudioDataRate(), 64000);
  engine.SetVideoCodec(FourCC("rle "));
  EXPECT_EQ(engine.VideoCodec(), FourCC("rle "));
  engine.SetAudioCodec(FourCC("twos"));
  EXPECT_EQ(engine.AudioCodec(), FourCC("twos"));
  engine.SetAudioFormat(8000, 1, 16);
  EXPECT_FALSE(producer->Finished(0)) << "the producer was never held back";

  engine.Close();  // releases the producer
  ASSERT_TRUE(producer->Finished());
  EXPECT_FALSE(producer->result) << "the held-back frame was refused at Close";
}

TEST_F(Engine, QualityReachesTheVideoSourceAsCodecQuality) {
  struct Case {
    int32_t percent;
    CodecQ codecQuality;
  } cases[] = {{100, 1023}, {75, 768}, {50, 512}, {0, 0}, {200, 1023}, {0x164, 1023}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.percent);
    engine.SetQuality(c.percent);
    EXPECT_EQ(engine.GetQuality(), static_cast<uint8_t>(c.percent));
    ASSERT_TRUE(engine.Open());
    SCSpatialSettings spatial = {};
    EXPECT_EQ(engine.video->AnswerProperty(kSpatialSettingsType, &spatial), noErr);
    EXPECT_EQ(static_cast<CodecQ>(spatial.spatialQuality), c.codecQuality);
    DeliverFrames(engine, 1);
    engine.Close();
  }
}

TEST_F(Engine, PrefillWaitsNoLongerThanTheStreamLasts) {
  engine.SetPrefill(true);
  CExportTimings timings = ShortTimings();
  timings.prefillPoll = 600000;  // only the frames and the end of the stream can stop the wait in time
  timings.prefillPolls = 1000;
  engine.SetTimings(timings);
  ASSERT_TRUE(engine.Open());
  DeliverFrames(engine, 3);
  engine.EndVideo();
  engine.Close();
  EXPECT_EQ(ReadHeader(TestPath("engine.flc")).frames, 3);
}

// The product's waits, which an engine uses unless told otherwise: a data
// request waits up to 40 s in 150 ms slices, a producer ahead of the
// exporter is held 4 x 50 ms, Close sleeps 250 ms and then polls every
// 50 ms, a prefill polls 40 times 100 ms for 8 buffers.
TEST_F(Engine, UntoldAnEngineUsesTheProductsWaits) {
  const auto expectProductWaits = [](const CExportTimings &timings) {
    EXPECT_EQ(timings.waitSlice, 150u);
    EXPECT_EQ(timings.requestTimeOut, 40000u);
    EXPECT_EQ(timings.backPressureSleep, 50u);
    EXPECT_EQ(timings.backPressureTries, 4);
    EXPECT_EQ(timings.closeFirstSleep, 250u);
    EXPECT_EQ(timings.closePoll, 50u);
    EXPECT_EQ(timings.prefillBuffers, 8);
    EXPECT_EQ(timings.prefillPoll, 100u);
    EXPECT_EQ(timings.prefillPolls, 40);
  };
  expectProductWaits(CExportTimings());
  CObservedEngine untold;
  untold.SetOutputType(kFlcFileType);
  untold.SetFileName(TestPath("untold.flc").c_str());
  untold.SetVideoConnected(true);
  untold.SetAudioConnected(false);
  untold.SetVideoFormat(kWidth, kHeight, true, 25, 107);
  ASSERT_TRUE(untold.Open());
  expectProductWaits(untold.video->Timings());
  untold.Close();
}

TEST_F(Engine, KeepsACopyOfTheTags) {
  CStringPairList tags;
  tags.Set("TT2", "Title");
  tags.Set("TYE", "2024");
  engine.SetTags(tags);
  tags.Set("TT2", "Changed");
  CStringPairList more;
  more.Set("TT2", "Second");
  engine.SetTags(more);
  ASSERT_EQ(engine.Tags().Count(), 2);
  EXPECT_STREQ(engine.Tags().At(0)->Value(), "Second");
  EXPECT_STREQ(engine.Tags().At(1)->Name(), "TYE");
}

#ifndef _WIN32
TEST_F(Engine, OpenFailsWhenTheWorkerCannotStart) {
  win32native::FailThreadCreations(1);
  EXPECT_FALSE(engine.Open());
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_FALSE(DeliverFrames(engine, 1));
}
#endif

}  // namespace
