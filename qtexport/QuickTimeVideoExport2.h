// The video track's data source: frames of 32-bit RGB pushed by the Video In
// pin (bottom-up rows are flipped on the way in), handed to the exporter top
// row first with times in 1/90000 s.
#pragma once
#include <cstdint>
#include "qtexport/QuickTimeDataSource.h"
#include "qtexport/QuickTimeExportTrack.h"
#include "support/VideoFormatCode.h"

class CQuickTimeVideoExport2 : public CQuickTimeExportTrack, public CQuickTimeDataSource {
 public:
  // Opens the standard image compressor, whose settings the property
  // answers start from.
  CQuickTimeVideoExport2(CQuickTimeExport2 *engine, ComponentInstance exporter, const CExportTimings &timings);

  // A new width or format code makes the row size be computed again.
  void SetFormat(uint16_t width, uint16_t height, bool topDown, double frameRate, VideoFormatCode formatCode);
  // The compression quality, 0 to 1023.
  void SetQuality(CodecQ quality);

  // Takes exactly height x row bytes of the sample (top row first); refuses
  // a sample shorter than that, and a format without a usable row size.
  bool CopyData(CTimedBuffer *buffer, const void *data, uint32_t length, double startSeconds,
                double stopSeconds) override;

  OSErr AnswerProperty(OSType propertyType, void *value) override;
  OSErr AnswerData(MovieExportGetDataParams *params) override;

 protected:
  int32_t DescriptionSize() const override;
  void FillDescription() override;
  void SetTimeScale() override;

 private:
  struct Format {
    uint16_t width = 0;
    uint16_t height = 0;
    bool topDown = true;
    double frameRate = 0;
    VideoFormatCode formatCode = 0;
    int32_t rowBytes = 0;  // 0 until computed
    CodecQ quality = 0;
  };
  // A consistent copy of the format, with the row size computed.
  Format CurrentFormat() const;
  // Writes the sample description of a picture of that size and format.
  void Describe(uint16_t width, uint16_t height, uint32_t pictureBytes, VideoFormatCode formatCode);

  mutable Format format_;  // guarded by lock_
};
