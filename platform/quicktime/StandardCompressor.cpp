/*
 * Answers queries for default compression settings by copying a fixed value into the caller's
 * buffer. SCGetInfo resolves the handle, GetInfo picks the image or sound table by subtype, and
 * Answer does the copy. No settings are stored, so repeated queries give the same result.
 */
#include "platform/quicktime/StandardCompressor.h"

#include <cstring>

#include "platform/quicktime/ComponentRegistry.h"

namespace {

constexpr OSType kRawCodec = FourCC("raw ");
constexpr int16_t kDefaultChannels = 2;
constexpr int16_t kDefaultSampleSize = 16;
// 16.16 fixed point. 44100 << 16 is 2890137600, too large for a signed 32-bit int, hence the
// unsigned literal.
constexpr uint32_t kDefaultSampleRate = 44100u << 16;

// The type of the value alone decides how many bytes are written, so the caller's buffer must hold
// that many: two for an int16_t, four for an OSType.
template <class T>
ComponentResult Answer(void *info, const T &value) {
  std::memcpy(info, &value, sizeof value);
  return noErr;
}

}  // namespace

ComponentResult CStandardCompressor::GetInfo(OSType infoType, void *info) const {
  // The only null check; both helpers rely on it. Any subtype other than the image one gets sound
  // answers.
  if (!info) return paramErr;
  return subType == kStandardImageCompressionSubType ? GetImageInfo(infoType, info)
                                                     : GetSoundInfo(infoType, info);
}

// Uncompressed at normal quality, no key frames, no rate limit: the
// exporter decides.
ComponentResult CStandardCompressor::GetImageInfo(OSType infoType, void *info) const {
  switch (infoType) {
    case kSpatialSettingsType:
      return Answer(info, SCSpatialSettings{kRawCodec, 0, 0, kCodecNormalQuality});
    case kTemporalSettingsType:
      return Answer(info, SCTemporalSettings{kCodecNormalQuality, 0, 0});
    case kDataRateSettingsType:
      return Answer(info, SCDataRateSettings{0, 0, 0, 0});
    default:
      return paramErr;
  }
}

// CD audio, uncompressed.
ComponentResult CStandardCompressor::GetSoundInfo(OSType infoType, void *info) const {
  switch (infoType) {
    case kSoundCompressionType:
      return Answer(info, kRawCodec);
    case kSoundChannelCount:
      return Answer(info, kDefaultChannels);
    case kSoundSampleSize:
      return Answer(info, kDefaultSampleSize);
    case kSoundSampleRate:
      return Answer(info, kDefaultSampleRate);
    default:
      return paramErr;
  }
}

ComponentResult SCGetInfo(ComponentInstance compressor, OSType infoType, void *info) {
  auto instance = AcquireComponent<CStandardCompressor>(compressor);
  if (!instance) return paramErr;
  return instance->GetInfo(infoType, info);
}
