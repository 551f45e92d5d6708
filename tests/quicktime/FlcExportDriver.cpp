// Exports raw BGRA frames from a file into an FLC through the QuickTime
// layer, with sources that answer as the export sink's do: times in
// 1/90000 s, audio (silence) at a sample rate of its own.
//
//   flc_export_driver OUT.flc WIDTH HEIGHT INPUT.bgra [options]
//     --durations-ms a,b,c  per-frame durations (the last repeats)
//     --audio RATE          add a 16-bit stereo silent sound source
//     --frames N            stop after N frames
//     --movie-size WxH      answer this size when asked (frames keep theirs)
//
// Prints "result R frames N seconds S fps F" (the time is the export call's).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/quicktime/ExportHelpers.h"

namespace {

// Reads one frame for each request and keeps the running clock. SoundSource reads startMs and
// ended from here to know when to stop. A negative limit means no limit.
struct VideoSource {
  FILE *input = nullptr;
  int width = 0, height = 0;
  int movieWidth = 0, movieHeight = 0;
  std::vector<double> durationsMs{40};
  long limit = -1;
  std::vector<char> frame;
  Handle description = nullptr;
  long delivered = 0;
  double startMs = 0;
  bool ended = false;

  double Duration(long i) const {
    // With durations 40,80 frame 0 lasts 40 ms, frame 1 and later ones 80.
    return durationsMs[size_t(i) < durationsMs.size() ? size_t(i) : durationsMs.size() - 1];
  }

  static OSErr Property(void *refCon, int32_t, OSType type, void *value) {
    auto *self = static_cast<VideoSource *>(refCon);
    if (type == kExportPropertyWidth) {
      *static_cast<Fixed *>(value) = self->movieWidth << 16;
    } else if (type == kExportPropertyHeight) {
      *static_cast<Fixed *>(value) = self->movieHeight << 16;
    } else if (type == kExportPropertyTimeScale) {
      *static_cast<TimeScale *>(value) = 90000;
    } else if (type == kTemporalSettingsType) {
      auto *temporal = static_cast<SCTemporalSettings *>(value);
      // Only the first duration sets the rate, in 16.16 fixed point: 40 ms gives 1638400, which is
      // 25 frames a second.
      temporal->frameRate = Fixed(65536 * 1000.0 / self->Duration(0));
    }
    return noErr;
  }

  static OSErr Data(void *refCon, MovieExportGetDataParams *params) {
    auto *self = static_cast<VideoSource *>(refCon);
    // The limit is tested first so that nothing is read beyond it. A short read ends the video
    // too, so a partial frame at the end of the input is dropped.
    if ((self->limit >= 0 && self->delivered >= self->limit) ||
        std::fread(self->frame.data(), 1, self->frame.size(), self->input) != self->frame.size()) {
      self->ended = true;
      return eofErr;
    }
    double duration = self->Duration(self->delivered);
    // Ninety units make a millisecond, matching the scale given in main. Each start is rounded
    // from the unrounded sum, not added up from rounded durations, so errors don't build up: at
    // 16.67 ms a frame lasts 1500 units, yet the third starts at 3001, not 3000.
    params->actualTime = TimeValue(std::trunc(self->startMs * 90 + 0.5));
    params->durationPerSample = TimeValue(std::trunc(duration * 90 + 0.5));
    params->dataPtr = self->frame.data();
    params->dataSize = int32_t(self->frame.size());
    params->desc = self->description;
    params->descType = kVideoMediaType;
    params->descSeed = 1;
    params->actualSampleCount = 1;
    self->startMs += duration;
    ++self->delivered;
    return noErr;
  }
};

// Silence in tenths of a second, until it has passed the end of the video.
struct SoundSource {
  int32_t rate = 0;
  const VideoSource *video = nullptr;
  std::vector<char> chunk;
  Handle description = nullptr;
  int64_t next = 0;

  static OSErr Property(void *, int32_t, OSType, void *) { return noErr; }

  static OSErr Data(void *refCon, MovieExportGetDataParams *params) {
    auto *self = static_cast<SoundSource *>(refCon);
    // Sound can't end before the video has, as the video's length isn't known until then. For 25
    // frames of 40 ms at a rate of 44100, ten chunks of 4410 reach 1000 ms; once ended is set, the
    // next request gets eofErr.
    if (self->video->ended && double(self->next) * 1000 / self->rate >= self->video->startMs)
      return eofErr;
    params->actualTime = TimeValue(self->next);
    params->dataPtr = self->chunk.data();
    params->dataSize = int32_t(self->chunk.size());
    params->desc = self->description;
    params->descType = kSoundMediaType;
    params->descSeed = 1;
    // The source's time scale is its sample rate, so a sample lasts one unit and next counts
    // samples.
    params->durationPerSample = 1;
    params->actualSampleCount = int32_t(self->chunk.size() / 4);
    self->next += params->actualSampleCount;
    return noErr;
  }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s OUT.flc WIDTH HEIGHT INPUT.bgra [--durations-ms a,b] [--audio RATE] [--frames N] [--movie-size WxH]\n", argv[0]);
    return 2;
  }
  VideoSource video;
  video.width = std::atoi(argv[2]);
  video.height = std::atoi(argv[3]);
  video.input = std::fopen(argv[4], "rb");
  if (!video.input || video.width <= 0 || video.height <= 0) {
    std::fprintf(stderr, "cannot read %s or bad size\n", argv[4]);
    return 2;
  }
  SoundSource sound;
  for (int i = 5; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--durations-ms") {
      video.durationsMs.clear();
      // strtod moves p past each number and the comma is skipped by hand, so 40,80 gives two
      // entries in place of the default 40.
      for (char *p = argv[i + 1]; *p;) {
        video.durationsMs.push_back(std::strtod(p, &p));
        if (*p == ',') ++p;
      }
    } else if (option == "--audio") {
      sound.rate = std::atoi(argv[i + 1]);
    } else if (option == "--movie-size") {
      std::sscanf(argv[i + 1], "%dx%d", &video.movieWidth, &video.movieHeight);
    } else if (option == "--frames") {
      video.limit = std::atol(argv[i + 1]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  // If either side is zero both fall back to the frame size, so 640x0 counts as no size given.
  if (!video.movieWidth || !video.movieHeight) {
    video.movieWidth = video.width;
    video.movieHeight = video.height;
  }
  video.frame.resize(size_t(video.width) * size_t(video.height) * 4);
  video.description = NewBgraDescription(video.width, video.height);

  ComponentInstance exporter = OpenFlcExporter();
  MovieExportAddDataSource(exporter, kVideoMediaType, 90000, nullptr, VideoSource::Property,
                           VideoSource::Data, &video);
  if (sound.rate > 0) {
    sound.video = &video;
    // A tenth of a second at four bytes a sample: 44100 gives 4410 samples and 17640 bytes.
    sound.chunk.resize(size_t(sound.rate / 10) * 4);
    sound.description = NewHandleClear(int32_t(sizeof(SoundDescription)));
    MovieExportAddDataSource(exporter, kSoundMediaType, sound.rate, nullptr, SoundSource::Property,
                             SoundSource::Data, &sound);
  }
  auto begin = std::chrono::steady_clock::now();
  ComponentResult result = ExportToPath(exporter, argv[1]);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // The exporter was given pointers to the sources, so it is closed before their handles and the
  // input go away. Without --audio the sound handle is null, which DisposeHandle accepts.
  CloseComponent(exporter);
  DisposeHandle(video.description);
  DisposeHandle(sound.description);
  std::fclose(video.input);
  std::printf("result %d frames %ld seconds %.3f fps %.1f\n", int(result), video.delivered, seconds,
              seconds > 0 ? video.delivered / seconds : 0.0);
  // A failed export also ends with 0, so a caller must read the result number printed above; 2
  // stands for bad arguments or input.
  return 0;
}
