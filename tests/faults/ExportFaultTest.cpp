// The export path under faults: outputs that cannot be written, upstreams
// that stall or end on one pin only, a Close before any sample, a format
// change with frames still queued, time stamps that jump far ahead. Each
// must end with Close returning, nothing accepted lost, and the failure in
// LastExportResult wherever the file could not be written.
//
// The product's waits are shortened to a millisecond, except those that end
// an export on their own (a request's time-out), which are set to an hour:
// an export that only ended through them would hang the test instead of
// passing it slowly.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qtexport/QuickTimeAudioExport2.h"
#include "qtexport/QuickTimeExport2.h"
#include "qtexport/QuickTimeVideoExport2.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/DecodedFlc.h"
#include "tests/faults/Unprivileged.h"
#include "tests/fuzz/FlcFileCheck.h"

namespace {

const VideoFormatCode kRgb32 = 107;
const DWORD kAnHour = 3600 * 1000;

bool Exists(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

std::vector<uint8_t> SolidFrame(int width, int height, uint32_t bgra) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < frame.size(); i += 4)
    for (int c = 0; c < 4; ++c) frame[i + c] = static_cast<uint8_t>(bgra >> (8 * c));
  return frame;
}

// An engine that lets a test see its sources' queues.
class CObservedEngine : public CQuickTimeExport2 {
 public:
  CQuickTimeVideoExport2 *video = nullptr;
  CQuickTimeAudioExport2 *audio = nullptr;

 protected:
  CQuickTimeVideoExport2 *CreateVideoSource() override { return video = CQuickTimeExport2::CreateVideoSource(); }
  CQuickTimeAudioExport2 *CreateAudioSource() override { return audio = CQuickTimeExport2::CreateAudioSource(); }
};

class ExportFaults : public ::testing::Test {
 protected:
  // An engine as the export filter sets it up, with short waits and a
  // request time-out of an hour.
  void Configure(const std::string &path, bool video, bool audio, CExportTimings timings = ShortTimings()) {
    timings.requestTimeOut = kAnHour;
    engine.SetTimings(timings);
    engine.SetOutputType(kFlcFileType);
    engine.SetVideoCodec(0);
    engine.SetAudioCodec(static_cast<OSType>(-1));
    engine.SetFileName(path.c_str());
    engine.SetVideoConnected(video);
    engine.SetAudioConnected(audio);
    engine.SetVideoFormat(kWidth, kHeight, true, 25, kRgb32);
    engine.SetAudioFormat(8000, 1, 16);
  }

  bool Frame(int index, uint32_t bgra = 0xFF000000u) {
    const std::vector<uint8_t> frame = SolidFrame(kWidth, kHeight, bgra | (index * 0x203040u & 0xFFFFFF));
    return engine.DeliverVideo(frame.data(), static_cast<uint32_t>(frame.size()), index * 0.04, (index + 1) * 0.04);
  }

  bool Chunk(int index) {
    const std::vector<uint8_t> chunk(640, 0x11);  // 40 ms at 8 kHz, 16-bit mono
    return engine.DeliverAudio(chunk.data(), 640, index * 0.04, (index + 1) * 0.04);
  }

  // The file is sound, and ffmpeg shows `frames` pictures (and the ring frame).
  void ExpectFrames(const std::string &path, int frames) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    std::vector<uint8_t> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    CFlcFileCheck check;
    EXPECT_TRUE(check.Check(bytes)) << check.error;
    const DecodedFlc decoded = DecodeFlc(path);
    ASSERT_TRUE(decoded.decoded);
    EXPECT_EQ(decoded.frames.size(), static_cast<size_t>(frames + 1));
  }

  static const int kWidth = 16, kHeight = 8;
  CObservedEngine engine;
};

TEST_F(ExportFaults, AnOutputThatCannotBeWrittenEndsTheExportWithItsReason) {
  const std::string readOnly = TestPath("read-only");
  ASSERT_EQ(mkdir(readOnly.c_str(), 0555), 0);
  struct Case {
    const char *name;
    std::string path;
    ComponentResult reported;
  } cases[] = {
      {"missing directory", TestPath("missing") + "/out.flc", fnfErr},
      {"read-only directory", readOnly + "/out.flc", wrPermErr},
      {"full device", "/dev/full", dskFulErr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int result = RunUnprivileged([&] {
      Configure(c.path, true, false);
      if (!engine.Open()) return 100;
      // Refused from the moment the export learns that it cannot write.
      for (int i = 0; i < 3; ++i) Frame(i);
      engine.EndVideo();
      engine.Close();
      return static_cast<int>(-engine.LastExportResult());
    });
    EXPECT_EQ(result, -c.reported);
    if (c.path != "/dev/full") {
      EXPECT_FALSE(Exists(c.path));
    }
  }
  struct stat device;
  ASSERT_EQ(stat("/dev/full", &device), 0) << "the export deleted /dev/full";
  EXPECT_TRUE(S_ISCHR(device.st_mode));
  rmdir(readOnly.c_str());
}

TEST_F(ExportFaults, CloseBeforeAnySampleReportsTheMissingFramesAndLeavesNoFile) {
  struct Case {
    bool video, audio;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "video " << c.video << ", audio " << c.audio);
    const std::string path = TestPath("nothing.flc");
    Configure(path, c.video, c.audio);
    ASSERT_TRUE(engine.Open());
    engine.Close();
    EXPECT_EQ(engine.LastExportResult(), eofErr);
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Frame(0)) << "a frame after Close";
  }
}

// One pin's stream ends or stalls while the other's goes on; Close then
// finishes the file with every frame.
TEST_F(ExportFaults, OneTrackEndingOrStallingDoesNotHoldUpTheExport) {
  enum Fault { kEndOfStream, kStall };
  struct Case {
    const char *name;
    bool faultOnVideo;
    Fault fault;
  } cases[] = {
      {"audio ends early", false, kEndOfStream},
      {"audio stalls", false, kStall},
      {"video ends early", true, kEndOfStream},
      {"video stalls", true, kStall},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestPath("one-track.flc");
    Configure(path, true, true);
    ASSERT_TRUE(engine.Open());
    const int faultAt = 3, total = 12;
    int frames = 0;
    for (int i = 0; i < total; ++i) {
      const bool faulty = i >= faultAt;
      if (i == faultAt && c.fault == kEndOfStream) c.faultOnVideo ? engine.EndVideo() : engine.EndAudio();
      if (!(faulty && c.faultOnVideo)) {
        EXPECT_TRUE(Frame(i)) << i;
        ++frames;
      }
      if (!(faulty && !c.faultOnVideo)) {
        EXPECT_TRUE(Chunk(i)) << i;
      }
    }
    engine.Close();
    EXPECT_EQ(engine.LastExportResult(), noErr);
    ExpectFrames(path, frames);
  }
}

TEST_F(ExportFaults, AnUpstreamThatStopsInTheMiddleLeavesAFileOfWhatItSent) {
  const std::string path = TestPath("stalled.flc");
  Configure(path, true, false);
  ASSERT_TRUE(engine.Open());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame(i));
  // The exporter has taken every frame and waits for the next.
  ASSERT_TRUE(EventuallyTrue([this] { return engine.video->FilledCount() == 0; }));
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), noErr);
  ExpectFrames(path, 5);
}

// Frames queued before a sample changes the format keep the format they
// came with: each is written as it was, none is refused. The sound track,
// silent until the end, holds the exporter back so that the frames queue.
TEST_F(ExportFaults, AFormatChangeWithFramesQueuedKeepsEveryFrameAsItCame) {
  const std::string path = TestPath("format-change.flc");
  Configure(path, true, true);
  ASSERT_TRUE(engine.Open());
  struct Picture {
    int width, height;
    bool topDown;
    uint32_t top, bottom;  // colours of the upper and lower half, BGRA
  } pictures[] = {
      {16, 8, true, 0xFF0000FFu, 0xFF00FF00u},   // the connection's format
      {16, 8, true, 0xFFFF0000u, 0xFFFFFFFFu},
      {32, 4, false, 0xFF00FFFFu, 0xFFFF00FFu},  // wider, fewer rows, bottom-up
      {8, 8, true, 0xFFFFFF00u, 0xFF000000u},    // narrower
  };
  int index = 0;
  for (const Picture &p : pictures) {
    engine.SetVideoFormat(static_cast<uint16_t>(p.width), static_cast<uint16_t>(p.height), p.topDown, 25, kRgb32);
    std::vector<uint8_t> frame = SolidFrame(p.width, p.height, p.top);
    const std::vector<uint8_t> lower = SolidFrame(p.width, p.height / 2, p.bottom);
    // In memory order: a bottom-up frame stores its lower half first.
    std::copy(lower.begin(), lower.end(), frame.begin() + (p.topDown ? frame.size() / 2 : 0));
    EXPECT_TRUE(engine.DeliverVideo(frame.data(), static_cast<uint32_t>(frame.size()), index * 0.04,
                                    (index + 1) * 0.04));
    // The exporter has asked the track's size once it takes the first frame.
    if (index++ == 0) {
      ASSERT_TRUE(EventuallyTrue([this] { return engine.video->FilledCount() == 0; }));
    }
  }
  engine.EndAudio();
  engine.EndVideo();
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), noErr);
  ExpectFrames(path, 4);
  // The file has the connection's size; each picture sits at its top left.
  const DecodedFlc decoded = DecodeFlc(path);
  ASSERT_EQ(decoded.frames.size(), 5u);
  ASSERT_EQ(decoded.width, 16);
  ASSERT_EQ(decoded.height, 8);
  auto rgb = [](uint32_t bgra) { return bgra & 0xFFFFFF; };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Picture &p = pictures[i];
    EXPECT_EQ(decoded.Pixel(i, 0, 0), rgb(p.top));
    EXPECT_EQ(decoded.Pixel(i, std::min(p.width, 16) - 1, p.height - 1), rgb(p.bottom));
  }
}

// A format set by a sample without a check (a type it carries) that the
// export cannot take: its samples are refused where the upstream sees it,
// and the export goes on with the others instead of failing at the end.
TEST_F(ExportFaults, SamplesOfAFormatTheExportCannotTakeAreRefusedAndTheRestKept) {
  const std::string path = TestPath("refused-format.flc");
  Configure(path, true, true);
  ASSERT_TRUE(engine.Open());
  EXPECT_TRUE(Frame(0));
  EXPECT_TRUE(Chunk(0));
  engine.SetVideoFormat(kWidth, kHeight, true, 25, 103);  // 24-bit RGB
  engine.SetAudioFormat(8000, 0, 16);                     // no channels
  // The exporter asks for more while the refused formats are set.
  ASSERT_TRUE(EventuallyTrue([this] { return engine.video->FilledCount() == 0 && engine.audio->FilledCount() == 0; }));
  EXPECT_FALSE(Frame(1));
  EXPECT_FALSE(Chunk(1));
  engine.SetVideoFormat(kWidth, kHeight, true, 25, kRgb32);
  engine.SetAudioFormat(8000, 1, 16);
  EXPECT_TRUE(Frame(2));
  EXPECT_TRUE(Chunk(2));
  engine.EndVideo();
  engine.EndAudio();
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), noErr);
  ExpectFrames(path, 3);  // frame 0, held over the refused one, then frame 2
}

// A jump far ahead in the sound's time stamps must not make Close wait for
// the silence that would fill it: once the track has ended, the queued
// sound goes at its own time.
TEST_F(ExportFaults, ASoundTimeJumpDoesNotHoldUpClose) {
  const std::string path = TestPath("sound-jump.flc");
  Configure(path, true, true);
  engine.SetAudioFormat(10, 1, 8);  // ten samples a second: silence a second per answer would take years
  ASSERT_TRUE(engine.Open());
  const std::vector<uint8_t> chunk(10, 0x7F);
  EXPECT_TRUE(engine.DeliverAudio(chunk.data(), 10, 0, 1));
  EXPECT_TRUE(engine.DeliverAudio(chunk.data(), 10, 1e8, 1e8 + 1));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame(i));
  engine.EndVideo();
  engine.Close();
  EXPECT_EQ(engine.LastExportResult(), noErr);
  ExpectFrames(path, 3);
}

// The sound source's answers to gaps before its chunks: what keeps an
// exporter from asking again and again.
class AudioSourceGaps : public ::testing::Test {
 protected:
  void StartWith(uint32_t rate, uint16_t channels, uint16_t bits) {
    source.SetFormat(rate, channels, bits);
    ASSERT_TRUE(source.Start());
    ASSERT_TRUE(source.Register());
  }
  OSErr Request(TimeValue time) {
    answer = {};
    answer.requestedTime = time;
    return source.AnswerData(&answer);
  }

  CFlcExporter exporter;
  CQuickTimeAudioExport2 source{nullptr, exporter.Get(), ShortTimings()};
  MovieExportGetDataParams answer = {};
};

TEST_F(AudioSourceGaps, SilenceCoversAtLeastOneWholeSampleWhateverItsSize) {
  StartWith(8000, 1, 12);  // a sample takes a byte and a half
  const std::vector<uint8_t> chunk(12, 0x55);
  ASSERT_TRUE(source.Push(chunk.data(), 12, 1.0 / 8000, 9.0 / 8000));  // one sample after the start
  ASSERT_EQ(Request(0), noErr);
  EXPECT_EQ(answer.actualTime, 0);
  ASSERT_GE(answer.actualSampleCount, 1) << "silence of no sample would be asked for again";
  ASSERT_EQ(Request(answer.actualSampleCount), noErr);
  EXPECT_EQ(answer.actualTime, 1);
  EXPECT_EQ(static_cast<uint8_t>(answer.dataPtr[0]), 0x55);
}

TEST_F(AudioSourceGaps, OnceTheTrackHasEndedOnlyAGapOneAnswerCoversIsFilled) {
  StartWith(8000, 1, 8);
  const std::vector<uint8_t> chunk(800, 0x55);
  ASSERT_TRUE(source.Push(chunk.data(), 800, 0.5, 0.6));    // half a second after the start
  ASSERT_TRUE(source.Push(chunk.data(), 800, 100.0, 100.1));  // far ahead
  source.Stop();
  ASSERT_EQ(Request(0), noErr);  // the short gap: silence
  EXPECT_EQ(answer.actualTime, 0);
  EXPECT_EQ(answer.actualSampleCount, 4000);
  EXPECT_EQ(static_cast<uint8_t>(answer.dataPtr[0]), 0);
  ASSERT_EQ(Request(4000), noErr);
  EXPECT_EQ(answer.actualTime, 4000);
  EXPECT_EQ(static_cast<uint8_t>(answer.dataPtr[0]), 0x55);
  ASSERT_EQ(Request(4800), noErr);  // the long one: the chunk at its own time
  EXPECT_EQ(answer.actualTime, 800000);
  EXPECT_EQ(static_cast<uint8_t>(answer.dataPtr[0]), 0x55);
  EXPECT_EQ(Request(808000), eofErr);
}

}  // namespace
