// The audio track's data source: PCM chunks pushed by the Audio In pin,
// handed to the exporter with times counted in samples. A gap before a chunk
// is answered with silence, at most about a second per answer; once the
// track has ended, only a gap that one answer fills.
#pragma once
#include <cstdint>
#include "qtexport/QuickTimeDataSource.h"
#include "qtexport/QuickTimeExportTrack.h"

class CQuickTimeAudioExport2 : public CQuickTimeExportTrack, public CQuickTimeDataSource {
 public:
  // The most silence one answer makes up, whatever the format.
  static constexpr uint32_t kMaxSilenceBytes = 8u << 20;

  // Opens the standard sound compressor; it is kept and closed with the
  // source but never asked.
  CQuickTimeAudioExport2(CQuickTimeExport2 *engine, ComponentInstance exporter, const CExportTimings &timings);

  void SetFormat(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample);

  OSErr AnswerProperty(OSType propertyType, void *value) override;
  // A format without channels, sample size or rate cannot be counted in
  // samples: such a track answers eofErr and ends.
  OSErr AnswerData(MovieExportGetDataParams *params) override;

 protected:
  int32_t DescriptionSize() const override;
  void FillDescription() override;
  // Audio time is counted in samples.
  void SetTimeScale() override;

 private:
  struct Format {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
  };
  Format CurrentFormat() const;

  Format format_;  // guarded by lock_
};
