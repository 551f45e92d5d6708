/*
 * Turns pushed RGB samples into queued frames and answers the exporter's questions about them.
 * CopyData stores a picture top row first together with its times, size and format code;
 * AnswerData later takes the next frame, describes it and hands it out in time-scale units.
 * AnswerProperty lets the standard compressor fill in a settings structure and then overwrites the
 * values the track decides. The format is shared between these calls, so it is written under lock_
 * and read as a copy through CurrentFormat.
 */
#include "qtexport/QuickTimeVideoExport2.h"

#include <cstring>
#include "qtexport/QuickTimeNumbers.h"
#include "support/ScopedLock.h"

namespace {

const int32_t kImageDescriptionSize = 86;
// 0x48 is 72, placed in the integer half of a 16.16 Fixed.
const Fixed kSeventyTwoDpi = 0x480000;

}  // namespace

// The track base is built first and only stores the pointer to the data-source part, which is not
// yet constructed then and must not be called through it there.
CQuickTimeVideoExport2::CQuickTimeVideoExport2(CQuickTimeExport2 *engine, ComponentInstance exporter,
                                               const CExportTimings &timings)
    : CQuickTimeExportTrack(engine, this),
      CQuickTimeDataSource(exporter, kVideoMediaType,
                           OpenDefaultComponent(kStandardCompressionType, kStandardImageCompressionSubType),
                           timings) {}

void CQuickTimeVideoExport2::SetFormat(uint16_t width, uint16_t height, bool topDown, double frameRate,
                                       VideoFormatCode formatCode) {
  CScopedLock hold(&lock_, true);
  // Zero marks the row size as out of date. The height is not compared, because RowBytes takes
  // only the format code and the width.
  if (width != format_.width || formatCode != format_.formatCode) format_.rowBytes = 0;
  format_.width = width;
  format_.height = height;
  format_.topDown = topDown;
  format_.frameRate = frameRate;
  format_.formatCode = formatCode;
}

void CQuickTimeVideoExport2::SetQuality(CodecQ quality) {
  CScopedLock hold(&lock_, true);
  format_.quality = quality;
}

CQuickTimeVideoExport2::Format CQuickTimeVideoExport2::CurrentFormat() const {
  CScopedLock hold(&lock_, true);
  // Fills the cached value even though the method is const, which is why format_ is mutable and
  // the lock is held.
  if (format_.rowBytes == 0) format_.rowBytes = RowBytes(format_.formatCode, format_.width);
  return format_;
}

bool CQuickTimeVideoExport2::CopyData(CTimedBuffer *buffer, const void *data, uint32_t length,
                                      double startSeconds, double stopSeconds) {
  if (!buffer || !data) return false;
  // One copy serves the whole call, so the row size and height belong together even if SetFormat
  // runs meanwhile.
  const Format format = CurrentFormat();
  // A negative row size becomes 0 here and is refused by the test below, instead of turning into a
  // huge unsigned number.
  const uint32_t rowBytes = format.rowBytes > 0 ? static_cast<uint32_t>(format.rowBytes) : 0;
  const uint32_t pictureBytes = rowBytes * format.height;  // at most 32767 x 65535: fits
  // With 2560 row bytes and 480 rows the picture takes 1,228,800 bytes; bytes beyond that in a
  // longer sample are ignored.
  if (pictureBytes == 0 || length < pictureBytes) return false;
  // Emptying the buffer makes Append write from its beginning, while storage it already has is
  // kept for reuse.
  buffer->SetSize(0);
  buffer->start = startSeconds;
  buffer->duration = stopSeconds - startSeconds;
  buffer->width = format.width;
  buffer->height = format.height;
  buffer->formatCode = format.formatCode;
  if (format.topDown) return buffer->Append(data, pictureBytes) == pictureBytes;
  // Bottom-up rows: the sample's last row is the picture's top row.
  if (!buffer->Resize(pictureBytes)) return false;
  // Starts just past the last row and steps back before each copy: three rows of 2560 bytes are
  // read from offsets 5120, 2560 and 0.
  const uint8_t *source = static_cast<const uint8_t *>(data) + pictureBytes;
  for (uint8_t *row = buffer->Data(); row < buffer->Data() + pictureBytes; row += rowBytes) {
    source -= rowBytes;
    std::memcpy(row, source, rowBytes);
  }
  return true;
}

OSErr CQuickTimeVideoExport2::AnswerProperty(OSType propertyType, void *value) {
  // This must come before the switch: the cases for settings structures replace only some fields,
  // and the others keep what the compressor wrote.
  const ComponentResult standard = Compressor() ? SCGetInfo(Compressor(), propertyType, value) : 0;
  const Format format = CurrentFormat();
  switch (propertyType) {
    case kExportPropertyWidth:
      *static_cast<Fixed *>(value) = ToFixed(format.width);
      return noErr;
    case kExportPropertyHeight:
      *static_cast<Fixed *>(value) = ToFixed(format.height);
      return noErr;
    case kExportPropertyTimeScale:
      *static_cast<TimeScale *>(value) = GetTimeScale();
      return noErr;
    case kSpatialSettingsType:
      static_cast<SCSpatialSettings *>(value)->spatialQuality = format.quality;
      return noErr;
    case kTemporalSettingsType: {
      SCTemporalSettings *temporal = static_cast<SCTemporalSettings *>(value);
      temporal->temporalQuality = format.quality;
      temporal->frameRate = ToFixed(format.frameRate);
      return noErr;
    }
    case kDataRateSettingsType: {
      SCDataRateSettings *rate = static_cast<SCDataRateSettings *>(value);
      // Bits per second become bytes per second, so 8,000,000 gives 1,000,000. The frame duration
      // below is in milliseconds: 25 frames a second give 40.
      rate->dataRate = DataRate() / 8;
      // No rate, no frame duration.
      rate->frameDuration = format.frameRate > 0 ? ToTimeValue(1.0 / format.frameRate, 1000) : 0;
      rate->minSpatialQuality = format.quality;
      rate->minTemporalQuality = format.quality;
      return noErr;
    }
    default:
      // Other properties keep the compressor's answer; only the low 16 bits of its result decide
      // whether it failed.
      return (standard & 0xFFFF) != 0 ? paramErr : noErr;
  }
}

OSErr CQuickTimeVideoExport2::AnswerData(MovieExportGetDataParams *params) {
  // Current is read only after this succeeds; eofErr tells the exporter that the track has no more
  // samples.
  if (!TakeNextOrEnd()) return eofErr;
  const CTimedBuffer *frame = Current();
  Describe(frame->width, frame->height, frame->Size(), frame->formatCode);
  const double scale = GetTimeScale();
  // A sample without a duration lasts one frame period, when there is a rate.
  const double frameRate = CurrentFormat().frameRate;
  const double duration = frame->duration > 0 ? frame->duration : (frameRate > 0 ? 1.0 / frameRate : 0);
  // At 90000 units a second, a start of 2.0 s becomes 180000 and a duration of 0.04 s becomes
  // 3600.
  AnswerWithCurrent(params, ToTimeValue(frame->start, scale), 1, ToTimeValue(duration, scale));
  return noErr;
}

int32_t CQuickTimeVideoExport2::DescriptionSize() const { return kImageDescriptionSize; }

void CQuickTimeVideoExport2::FillDescription() {
  const Format format = CurrentFormat();
  Describe(format.width, format.height, static_cast<uint32_t>(format.rowBytes) * format.height, format.formatCode);
}

void CQuickTimeVideoExport2::Describe(uint16_t width, uint16_t height, uint32_t pictureBytes,
                                      VideoFormatCode formatCode) {
  ImageDescription description;
  // Fields not set below, such as the version and vendor, stay zero.
  std::memset(&description, 0, sizeof description);
  description.idSize = kImageDescriptionSize;
  description.cType = FourCC("BGRA");
  description.spatialQuality = kCodecNormalQuality;
  description.width = static_cast<int16_t>(width);
  description.height = static_cast<int16_t>(height);
  description.hRes = kSeventyTwoDpi;
  description.vRes = kSeventyTwoDpi;
  description.dataSize = static_cast<int32_t>(pictureBytes);
  description.frameCount = 1;
  // Four bytes per pixel give a depth of 32.
  description.depth = static_cast<int16_t>(BytesPerPixel(formatCode) * 8);
  // -1 means that the picture has no colour table.
  description.clutID = -1;
  WriteDescription(&description, sizeof description);
}

// Common frame periods come out as whole units: 3750 at 24 frames a second, 3600 at 25 and 3000 at
// 30.
void CQuickTimeVideoExport2::SetTimeScale() { timeScale_ = 90000; }
