#include "qtexport/QuickTimeAudioExport2.h"

#include <algorithm>
#include <cstring>
#include "qtexport/QuickTimeNumbers.h"
#include "support/ScopedLock.h"

namespace {

const int32_t kSoundDescriptionSize = 36;

// Samples per second as unsigned 16.16; rates from 65536 Hz on saturate.
uint32_t RateAsFixed(uint32_t sampleRate) {
  return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(sampleRate) << 16, UINT32_MAX));
}

}  // namespace

CQuickTimeAudioExport2::CQuickTimeAudioExport2(CQuickTimeExport2 *engine, ComponentInstance exporter,
                                               const CExportTimings &timings)
    : CQuickTimeExportTrack(engine, this),
      CQuickTimeDataSource(exporter, kSoundMediaType,
                           OpenDefaultComponent(kStandardCompressionType, kStandardSoundCompressionSubType),
                           timings) {}

void CQuickTimeAudioExport2::SetFormat(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample) {
  CScopedLock hold(&lock_, true);
  format_.sampleRate = sampleRate;
  format_.channels = channels;
  format_.bitsPerSample = bitsPerSample;
}

CQuickTimeAudioExport2::Format CQuickTimeAudioExport2::CurrentFormat() const {
  CScopedLock hold(&lock_, true);
  return format_;
}

OSErr CQuickTimeAudioExport2::AnswerProperty(OSType propertyType, void *value) {
  const Format format = CurrentFormat();
  switch (propertyType) {
    case kSoundCompressionType:
      *static_cast<OSType *>(value) = Codec();
      return noErr;
    case FourCC("cdec"):
      *static_cast<int32_t *>(value) = 0;
      return noErr;
    case FourCC("cvbr"):
    case FourCC("ucfg"):
      *static_cast<uint8_t *>(value) = 0;
      return noErr;
    case kSoundChannelCount:
      *static_cast<int16_t *>(value) = static_cast<int16_t>(format.channels);
      return noErr;
    case kSoundSampleSize:
      *static_cast<int16_t *>(value) = static_cast<int16_t>(format.bitsPerSample);
      return noErr;
    case kSoundSampleRate:
    case kSoundInputSampleRate:
      *static_cast<uint32_t *>(value) = RateAsFixed(format.sampleRate);
      return noErr;
    case kDataRateSettingsType:
    case kSpatialSettingsType:
    case kTemporalSettingsType:
      return noErr;
    default:
      return paramErr;
  }
}

OSErr CQuickTimeAudioExport2::AnswerData(MovieExportGetDataParams *params) {
  const Format format = CurrentFormat();
  const uint64_t bitsPerFrame = static_cast<uint64_t>(format.bitsPerSample) * format.channels;
  if (bitsPerFrame == 0 || format.sampleRate == 0) {
    Stop();
    return eofErr;
  }
  if (!TakeNextOrEnd()) return eofErr;
  FillDescription();
  const TimeValue first = ToTimeValue(Current()->start, format.sampleRate);
  const TimeValue requested = params->requestedTime;
  TimeValue actualTime = first;
  if (first > requested) {
    // A gap before the buffer: silence up to it, at most about a second per
    // answer (the next request goes on from there), so that a jump in the
    // time stamps cannot allocate without bound. The buffer is put back and
    // handed out by a later request.
    const uint64_t missing = static_cast<uint64_t>(static_cast<int64_t>(first) - requested);
    const uint64_t gap = std::min<uint64_t>({missing, format.sampleRate, kMaxSilenceBytes * 8ull / bitsPerFrame});
    // Once the track has ended, Close waits for what is queued: a gap longer
    // than one answer then goes unfilled, so that a jump in the time stamps
    // cannot keep it waiting for hours of made-up silence.
    const bool fill = IsActive() || missing == gap;
    // Whole sample frames, rounded up: silence that counts as no sample at
    // all (1 sample of 12-bit mono in 1 byte) would be asked for again and
    // again at the same time.
    const uint64_t silenceBytes = (gap * bitsPerFrame + 7) / 8;
    if (fill && gap > 0 && ReplaceCurrentWithZeros(static_cast<uint32_t>(silenceBytes))) {
      Current()->start = static_cast<double>(requested) / format.sampleRate;
      Current()->duration = static_cast<double>(gap) / format.sampleRate;
      actualTime = requested;
    }
  }
  const uint64_t sampleCount = Current()->Size() * 8ull / bitsPerFrame;
  AnswerWithCurrent(params, actualTime, static_cast<int32_t>(std::min<uint64_t>(sampleCount, INT32_MAX)), 1);
  return noErr;
}

int32_t CQuickTimeAudioExport2::DescriptionSize() const { return kSoundDescriptionSize; }

void CQuickTimeAudioExport2::FillDescription() {
  const Format format = CurrentFormat();
  SoundDescription description;
  std::memset(&description, 0, sizeof description);
  description.descSize = kSoundDescriptionSize;
  description.dataFormat = FourCC("sowt");
  description.numChannels = static_cast<int16_t>(format.channels);
  description.sampleSize = static_cast<int16_t>(format.bitsPerSample);
  description.sampleRate = RateAsFixed(format.sampleRate);
  WriteDescription(&description, sizeof description);
}

void CQuickTimeAudioExport2::SetTimeScale() {
  timeScale_ = static_cast<TimeScale>(std::min<uint32_t>(CurrentFormat().sampleRate, INT32_MAX));
}
