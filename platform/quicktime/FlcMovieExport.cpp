#include "platform/quicktime/FlcMovieExport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <utility>

#include "palette/ClipPaletteQuantizer.h"
#include "palette/QualityTolerance.h"
#include "platform/quicktime/FlcExportTestSeam.h"
#include "platform/quicktime/flc/FlcFormat.h"
#include "platform/quicktime/flc/FlcVideoWriter.h"

namespace {

constexpr OSType kBgraCodec = FourCC("BGRA");
// Frames the palette is chosen from: a second of video, or fewer for large
// pictures (the writer holds at most 12 MiB, 10 frames of 640x480).
constexpr size_t kLookAheadFrames = 25;

std::atomic<uint32_t> frameLimit{flc::kMaxFrames};

// The local time as an MS-DOS date (high 16 bits) and time (low 16 bits).
uint32_t DosTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The Windows runtime keeps localtime's result per thread.
  const std::tm *t = std::localtime(&now);
  if (!t) return 0;
  local = *t;
#else
  if (!localtime_r(&now, &local)) return 0;
#endif
  if (local.tm_year < 80) return 0;
  uint32_t date = uint32_t(local.tm_year - 80) << 9 | uint32_t(local.tm_mon + 1) << 5 |
                  uint32_t(local.tm_mday);
  uint32_t time = uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 |
                  uint32_t(local.tm_sec / 2);
  return date << 16 | time;
}

// A property answer of type T; the procedure writes into a roomy buffer,
// so that an answer larger than expected cannot overrun. It starts as
// *value: what a source leaves alone keeps its default.
template <class T>
bool Ask(const CExportSource &source, OSType type, T *value) {
  alignas(8) unsigned char buffer[64] = {};
  std::memcpy(buffer, value, sizeof *value);
  if (source.GetProperty(type, buffer) != noErr) return false;
  std::memcpy(value, buffer, sizeof *value);
  return true;
}

// The percent a codec quality (0 to 1023) was made from: the engine gives
// percent x 1024 / 100.
int PercentOfCodecQuality(CodecQ quality) {
  return std::min(100, int((uint32_t(quality) * 100 + 512) / 1024));
}

int PixelsFromFixed(Fixed value) {
  return value > 0 ? int((int64_t(value) + 0x8000) >> 16) : 0;
}

OSErr ErrorOf(FlcStatus status, const CFileByteSink &file) {
  switch (status) {
    case FlcStatus::ok:
      return noErr;
    case FlcStatus::sinkFailed:
      return file.Error() != noErr ? file.Error() : OSErr(ioErr);
    case FlcStatus::outOfMemory:
      return memFullErr;
    case FlcStatus::full:
      return fsDataTooBigErr;
    case FlcStatus::noPicture:
      break;
  }
  return paramErr;
}

}  // namespace

void LimitFlcExportFrames(uint32_t frames) { frameLimit.store(frames); }

OSErr FrameFromAnswer(const MovieExportGetDataParams &answer, TimeScale scale, TimedFrame *frame) {
  if (!answer.dataPtr || answer.dataSize <= 0 || !answer.desc || scale <= 0 ||
      GetHandleSize(answer.desc) < int32_t(sizeof(ImageDescription)))
    return paramErr;
  ImageDescription description;
  std::memcpy(&description, *answer.desc, sizeof description);
  if (description.idSize < int32_t(sizeof description) || description.cType != kBgraCodec ||
      description.depth != 32 || description.width <= 0 || description.height <= 0)
    return paramErr;
  size_t rowBytes = size_t(answer.dataSize) / size_t(description.height);
  if (rowBytes < size_t(description.width) * 4) return paramErr;
  *frame = TimedFrame{reinterpret_cast<const uint8_t *>(answer.dataPtr),
                      rowBytes,
                      description.width,
                      description.height,
                      answer.actualTime * 1000.0 / scale,
                      answer.durationPerSample * 1000.0 / scale};
  return noErr;
}

CFlcMovieExport::CFlcMovieExport(std::vector<CExportSource> exportSources, ExportTarget exportTarget)
    : sources(std::move(exportSources)), target(std::move(exportTarget)) {}

void CFlcMovieExport::Record(OSErr error) {
  if (result == noErr) result = error;
}

// The file's size and frame rate, the quality and the data rate; what a
// source cannot answer is left to the frames, full quality and no limit.
// The time scale is asked as an exporter does, though an FLC needs none
// (its times are milliseconds).
CFlcMovieExport::VideoSettings CFlcMovieExport::AskVideo(const CExportSource &video) const {
  VideoSettings settings;
  Fixed width = 0, height = 0;
  if (Ask(video, kExportPropertyWidth, &width) && Ask(video, kExportPropertyHeight, &height)) {
    settings.width = PixelsFromFixed(width);
    settings.height = PixelsFromFixed(height);
  }
  TimeScale timeScale = 0;
  Ask(video, kExportPropertyTimeScale, &timeScale);
  SCTemporalSettings temporal{};
  if (Ask(video, kTemporalSettingsType, &temporal) && temporal.frameRate > 0)
    settings.frameRate = temporal.frameRate / 65536.0;
  SCSpatialSettings spatial{};
  spatial.spatialQuality = kCodecMaxQuality;
  Ask(video, kSpatialSettingsType, &spatial);
  settings.tolerance = QualityTolerance(PercentOfCodecQuality(spatial.spatialQuality));
  SCDataRateSettings rate{};
  if (Ask(video, kDataRateSettingsType, &rate) && rate.dataRate > 0) settings.bytesPerSecond = uint32_t(rate.dataRate);
  return settings;
}

void CFlcMovieExport::AskSound(const CExportSource &sound) const {
  uint32_t value = 0;
  for (OSType type : {kSoundCompressionType, kSoundChannelCount, kSoundSampleSize, kSoundSampleRate})
    Ask(sound, type, &value);
}

ComponentResult CFlcMovieExport::Run() {
  VideoSettings settings;
  for (const CExportSource &source : sources) {
    if (source.IsVideo())
      settings = AskVideo(source);
    else
      AskSound(source);
  }
  CFileByteSink file(std::move(target));
  CClipPaletteQuantizer quantizer;
  CFlcVideoWriter writer(file, quantizer, settings.width, settings.height, settings.frameRate,
                         DosTimeNow(), kLookAheadFrames);
  writer.SetTolerance(settings.tolerance);
  writer.SetDataRate(settings.bytesPerSecond);
  writer.SetFrameLimit(frameLimit.load());
  bool finishable = true;  // a full file is still finished; a failed one not
  while (CExportSource *source = EarliestSource(sources)) {
    MovieExportGetDataParams answer;
    OSErr error = source->Pull(&answer);
    if (error != noErr) {
      if (error != eofErr) Record(error);
      continue;
    }
    if (!source->IsVideo()) continue;
    TimedFrame frame;
    error = FrameFromAnswer(answer, source->Scale(), &frame);
    if (error != noErr) {
      Record(error);
      continue;
    }
    FlcStatus status = writer.AddFrame(frame);
    if (status != FlcStatus::ok) {
      // Nothing more can go into this file: the export ends here, so that
      // the caller learns it now rather than when the inputs end.
      Record(ErrorOf(status, file));
      finishable = status == FlcStatus::full;
      break;
    }
  }
  if (finishable && writer.HasFrames()) Record(ErrorOf(writer.Finish(), file));
  if (!file.Close()) Record(file.Error());
  if (!writer.HasFrames()) Record(eofErr);
  return result;
}
