// The exporter's side of the data-source protocol, with scripted sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/quicktime/QuickTime.h"
#include "tests/quicktime/ExportHelpers.h"
#include "tests/quicktime/FakeSource.h"
#include "tests/quicktime/TempDirectory.h"

namespace {

using Sample = FakeSource::Sample;

// The error_code overload returns false for a missing path instead of throwing; a directory is not
// a regular file and gives false too.
bool FileExists(const std::string &path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// On failure this gives the largest uintmax_t, not 0 and not an exception.
uintmax_t FileSize(const std::string &path) {
  std::error_code error;
  return std::filesystem::file_size(path, error);
}

// Gives each test an exporter, directory and log of its own. The exporter is opened while the
// fixture is constructed, so SetUp can stop the test before its body if that gave nullptr.
// TearDown closes it, so a test that closes the exporter itself has to set the member to nullptr.
class ExportProtocol : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(exporter, nullptr); }
  void TearDown() override { CloseComponent(exporter); }

  ComponentInstance exporter = OpenFlcExporter();
  TempDirectory dir;
  FakeLog log;
};

TEST_F(ExportProtocol, AsksTheTracksPropertiesBeforeAnyData) {
  FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(2), &log);
  FakeSource sound("sound", kSoundMediaType, 44100, FakeSource::Chunks(2), &log);
  video.AddTo(exporter);
  sound.AddTo(exporter);
  EXPECT_EQ(ExportToPath(exporter, dir.Path("out.flc")), noErr);
  ASSERT_FALSE(log.requests.empty());
  // If the first data request already had the final number of property queries behind it, none
  // came later.
  EXPECT_EQ(log.requests.front().propertiesBefore, log.properties.size())
      << "nothing asked once data flows";
  std::set<std::string> properties(log.properties.begin(), log.properties.end());
  for (const char *p : {"video:wdth", "video:hegt", "video:tmsc", "video:tprl", "video:sptl",
                        "sound:ssct", "sound:sscc", "sound:ssss", "sound:ssrt"})
    EXPECT_EQ(properties.count(p), 1u) << p;
}

// Each case: video frames and sound chunks (25 and 10 per second).
TEST_F(ExportProtocol, PullsTheEarliestSourceUntilEveryOneHasEnded) {
  // The mixes cover either source ending first, a sound source with no chunks and a single frame.
  // A frame lasts 0.04 s and a chunk 0.1 s, so 10 frames with 8 chunks end at 0.4 and 0.8 s, and
  // 12 with 4 at 0.48 and 0.4 s.
  struct Case {
    int frames, chunks;
  } cases[] = {{10, 8}, {10, 1}, {3, 0}, {1, 20}, {12, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames, " << c.chunks << " chunks");
    FakeLog caseLog;
    FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(c.frames), &caseLog);
    FakeSource sound("sound", kSoundMediaType, 44100, FakeSource::Chunks(c.chunks), &caseLog);
    ComponentInstance instance = OpenFlcExporter();
    video.AddTo(instance);
    sound.AddTo(instance);
    EXPECT_EQ(ExportToPath(instance, dir.Path("out.flc")), noErr);
    CloseComponent(instance);

    // Every sample once, then one end-of-file answer each, then silence.
    EXPECT_EQ(video.Requests(), c.frames + 1);
    EXPECT_EQ(sound.Requests(), c.chunks + 1);
    for (const FakeSource *source : {&video, &sound}) {
      auto last = std::find_if(caseLog.requests.rbegin(), caseLog.requests.rend(),
                               [&](const FakeRequest &r) { return r.source == source; });
      ASSERT_NE(last, caseLog.requests.rend());
      EXPECT_EQ(last->answer, eofErr) << source->name << "'s last request";
    }
    // Requests come in time order (video first among equals), each at the
    // end of what its source gave before.
    ASSERT_FALSE(caseLog.requests.empty());
    EXPECT_EQ(caseLog.requests.front().source, &video);
    double previous = 0;
    TimeValue expectedSound = 0;
    for (const FakeRequest &r : caseLog.requests) {
      // The sources count in different units, so times are compared in seconds. Video steps by
      // 3600/90000 = 0.04 and sound by 4410/44100 = 0.1, which gives video 0, sound 0, video 0.04,
      // video 0.08, sound 0.1, video 0.12.
      double seconds = double(r.requestedTime) / r.scale;
      EXPECT_GE(seconds, previous);
      previous = seconds;
      if (r.source == &sound) {
        // The end-of-file request is checked as well: after 8 chunks it comes at 8 x 4410 = 35280,
        // and with no chunks at 0.
        EXPECT_EQ(r.requestedTime, expectedSound);
        expectedSound += 4410;
      }
    }
  }
}

TEST_F(ExportProtocol, SourceErrorsEndTheirSourceAndAreReported) {
  FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(3), &log);
  FakeSource sound("sound", kSoundMediaType, 44100, FakeSource::Chunks(5), &log);
  video.endResult = paramErr;
  video.AddTo(exporter);
  sound.AddTo(exporter);
  std::string path = dir.Path("out.flc");
  // The error of one source does not cut the other short: sound is still pulled for its 5 chunks
  // and its end, and the export then returns the video's error.
  EXPECT_EQ(ExportToPath(exporter, path), paramErr);
  EXPECT_EQ(video.Requests(), 4) << "not asked again after its error";
  EXPECT_EQ(sound.Requests(), 6);
  EXPECT_GT(FileSize(path), 128u) << "the frames before the error are written";
}

TEST_F(ExportProtocol, UnusableFramesAreSkippedAndReported) {
  // Frames the exporter cannot read: a wrong codec, a wrong depth, too few
  // bytes for the described size, no data.
  struct Case {
    const char *what;
    // A lambda without captures converts to this plain function pointer. Each one alters what the
    // source hands out before the export starts, so all four frames are spoilt alike.
    void (*spoil)(FakeSource *);
  } cases[] = {
      {"codec", [](FakeSource *s) { reinterpret_cast<ImageDescription *>(*s->description)->cType = FourCC("RGB "); }},
      {"depth", [](FakeSource *s) { reinterpret_cast<ImageDescription *>(*s->description)->depth = 24; }},
      {"size", [](FakeSource *s) { reinterpret_cast<ImageDescription *>(*s->description)->height = 7; }},
      {"data", [](FakeSource *s) { s->pixels.clear(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeLog caseLog;
    FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(4), &caseLog);
    c.spoil(&video);
    ComponentInstance instance = OpenFlcExporter();
    video.AddTo(instance);
    std::string path = dir.Path(std::string(c.what) + ".flc");
    EXPECT_EQ(ExportToPath(instance, path), paramErr);
    EXPECT_EQ(video.Requests(), 5) << "pulled to the end regardless";
    EXPECT_FALSE(FileExists(path)) << "no usable frame, no file";
    CloseComponent(instance);
  }
}

TEST_F(ExportProtocol, RefusesBadRegistrationsAndExports) {
  FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(1), &log);
  ComponentInstance compressor = OpenDefaultComponent(FourCC("scdi"), FourCC("imag"));
  // Registers the same source with some arguments varied. The six calls that follow each differ
  // from a valid one in a single point, so each refusal has one cause.
  auto add = [&](ComponentInstance instance, OSType type, TimeScale scale,
                 MovieExportGetPropertyProc property, MovieExportGetDataProc data) {
    return MovieExportAddDataSource(instance, type, scale, nullptr, property, data, &video);
  };
  EXPECT_EQ(add(compressor, kVideoMediaType, 90000, FakeSource::Property, FakeSource::Data), paramErr);
  EXPECT_EQ(add(nullptr, kVideoMediaType, 90000, FakeSource::Property, FakeSource::Data), paramErr);
  EXPECT_EQ(add(exporter, FourCC("text"), 90000, FakeSource::Property, FakeSource::Data), paramErr);
  EXPECT_EQ(add(exporter, kVideoMediaType, 0, FakeSource::Property, FakeSource::Data), paramErr);
  EXPECT_EQ(add(exporter, kVideoMediaType, 90000, nullptr, FakeSource::Data), paramErr);
  EXPECT_EQ(add(exporter, kVideoMediaType, 90000, FakeSource::Property, nullptr), paramErr);

  std::string path = dir.Path("out.flc");
  // Also shows that none of the refused calls left a source behind.
  EXPECT_EQ(ExportToPath(exporter, path), paramErr) << "no sources";

  // The refused export does not spoil the exporter: it still takes a picture and a sound track,
  // whose numbers must differ. One fake can stand behind both because this test never gets as far
  // as pulling data.
  int32_t first = 0, second = 0;
  EXPECT_EQ(MovieExportAddDataSource(exporter, kVideoMediaType, 90000, &first, FakeSource::Property,
                                     FakeSource::Data, &video),
            noErr);
  EXPECT_EQ(MovieExportAddDataSource(exporter, kSoundMediaType, 44100, &second, FakeSource::Property,
                                     FakeSource::Data, &video),
            noErr);
  EXPECT_NE(first, second);
  EXPECT_EQ(add(exporter, kVideoMediaType, 90000, FakeSource::Property, FakeSource::Data), paramErr)
      << "one picture track";

  // The alias is a good one and the exporter now has sources, so each refusal below comes from the
  // one argument that is wrong.
  FSSpec spec = SpecOf(path);
  AliasHandle alias = nullptr;
  QTNewAlias(&spec, &alias, true);
  Handle notAnAlias = NewHandleClear(12);
  EXPECT_EQ(MovieExportFromProceduresToDataRef(exporter, alias, FourCC("url ")), paramErr);
  EXPECT_EQ(MovieExportFromProceduresToDataRef(exporter, notAnAlias, kAliasDataRefType), paramErr);
  EXPECT_EQ(MovieExportFromProceduresToDataRef(exporter, nullptr, kAliasDataRefType), paramErr);
  EXPECT_EQ(MovieExportFromProceduresToDataRef(compressor, alias, kAliasDataRefType), paramErr);
  EXPECT_TRUE(log.requests.empty()) << "nothing pulled for a refused export";
  DisposeHandle(notAnAlias);
  DisposeHandle(alias);
  CloseComponent(compressor);
}

TEST_F(ExportProtocol, SourcesServeOneExport) {
  FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(2), &log);
  video.AddTo(exporter);
  EXPECT_EQ(ExportToPath(exporter, dir.Path("a.flc")), noErr);
  // The first export used up the registration, so this one fails just as an exporter without
  // sources does.
  EXPECT_EQ(ExportToPath(exporter, dir.Path("b.flc")), paramErr) << "no sources left";
  EXPECT_FALSE(FileExists(dir.Path("b.flc")));
}

TEST_F(ExportProtocol, NoPictureMeansNoFile) {
  FakeSource video("video", kVideoMediaType, 90000, {}, &log);
  FakeSource sound("sound", kSoundMediaType, 44100, FakeSource::Chunks(3), &log);
  video.AddTo(exporter);
  sound.AddTo(exporter);
  std::string path = dir.Path("out.flc");
  EXPECT_EQ(ExportToPath(exporter, path), eofErr);
  // Sound is still pulled to its end, 3 chunks and one end-of-file answer, although no file comes
  // of it.
  EXPECT_EQ(sound.Requests(), 4);
  EXPECT_FALSE(FileExists(path));
}

TEST_F(ExportProtocol, ExporterClosedDuringItsExportLivesUntilTheExportReturns) {
  FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(3), &log);
  // The callback has no captures, so the exporter reaches it through context. The close happens
  // inside a data request, while MovieExportFromProceduresToDataRef is still running; freeing the
  // exporter at that point would take it from under the export.
  video.context = exporter;
  video.onRequest = [](FakeSource *self) {
    if (self->Requests() == 1) CloseComponent(static_cast<ComponentInstance>(self->context));
  };
  video.AddTo(exporter);
  EXPECT_EQ(ExportToPath(exporter, dir.Path("out.flc")), noErr);
  EXPECT_EQ(video.Requests(), 4);
  EXPECT_EQ(MovieExportAddDataSource(exporter, kVideoMediaType, 90000, nullptr, FakeSource::Property,
                                     FakeSource::Data, &video),
            paramErr)
      << "closed";
  // Keeps TearDown from closing the old handle a second time.
  exporter = nullptr;
}

// A file that cannot be written ends the export with the file error at the
// frame that found it: nothing more is pulled (the caller stops the sources).
TEST_F(ExportProtocol, FileErrorsEndTheExportAtTheFrameThatFindsThem) {
  std::string fileInTheWay = dir.Path("file");
  std::fclose(std::fopen(fileInTheWay.c_str(), "wb"));
  std::filesystem::create_directory(dir.Path("folder"));
  struct Case {
    std::string path;
    OSErr result;
  } cases[] = {
      {dir.Path("missing/out.flc"), fnfErr},
      {fileInTheWay + "/out.flc", fnfErr},
      {dir.Path("folder"), wrPermErr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    FakeLog caseLog;
    FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(5), &caseLog);
    FakeSource sound("sound", kSoundMediaType, 44100, FakeSource::Chunks(3), &caseLog);
    ComponentInstance instance = OpenFlcExporter();
    video.AddTo(instance);
    sound.AddTo(instance);
    EXPECT_EQ(ExportToPath(instance, c.path), c.result);
    // Both sources start at time 0 and video goes first among equals, so the failure at its first
    // frame comes before sound is asked at all.
    EXPECT_EQ(video.Requests(), 1) << "the file is created at the first frame";
    EXPECT_EQ(sound.Requests(), 0);
    CloseComponent(instance);
  }
  EXPECT_FALSE(FileExists(dir.Path("missing/out.flc")));
}

TEST_F(ExportProtocol, AFullDiskEndsTheExportAtTheWriteThatFails) {
  const char *full = "/dev/full";
  // On Linux /dev/full opens normally but fails writes with "no space left", so the error appears
  // when buffered data is written out, not when the file is created.
  FILE *probe = std::fopen(full, "wb");
  if (!probe) GTEST_SKIP() << "no " << full << " here";
  std::fclose(probe);
  FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(50), &log);
  video.width = 320;
  video.height = 240;
  DisposeHandle(video.description);
  // Size, description and pixels have to agree: 320 x 240 x 4 = 307200 bytes. With fewer, the
  // frames would be skipped as unusable and nothing would reach the disk.
  video.description = NewBgraDescription(320, 240);
  video.pixels.assign(320 * 240 * 4, 0);
  video.AddTo(exporter);
  EXPECT_EQ(ExportToPath(exporter, full), dskFulErr);
  // The look-ahead's 25 frames, then the first picture overflows the file's
  // buffer.
  EXPECT_EQ(video.Requests(), 25);
}

// Four exports run at once, each with its own sources, log, exporter and output file. The
// compressor is there so that opening and closing of both kinds of instance overlaps between
// threads.
TEST(ExportThreads, ExportsRunSideBySide) {
  TempDirectory dir;
  std::vector<std::thread> threads;
  ComponentResult results[4];
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value because the loop changes it while threads run. Each thread
    // writes just its own element of results, and these are read after the joins.
    threads.emplace_back([&, i] {
      FakeLog log;
      FakeSource video("video", kVideoMediaType, 90000, FakeSource::Frames(20), &log);
      FakeSource sound("sound", kSoundMediaType, 44100, FakeSource::Chunks(8), &log);
      ComponentInstance exporter = OpenFlcExporter();
      ComponentInstance compressor = OpenDefaultComponent(FourCC("scdi"), FourCC("imag"));
      video.AddTo(exporter);
      sound.AddTo(exporter);
      results[i] = ExportToPath(exporter, dir.Path("out" + std::to_string(i) + ".flc"));
      CloseComponent(compressor);
      CloseComponent(exporter);
    });
  }
  for (std::thread &t : threads) t.join();
  for (ComponentResult r : results) EXPECT_EQ(r, noErr);
}

}  // namespace
