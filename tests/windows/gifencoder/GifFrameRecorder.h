// A test's downstream filter for GIF frames: one input pin that takes
// MEDIATYPE_Video / MEDIASUBTYPE_GifFrame and keeps every sample it
// receives, with its times and any media type it carries.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BaseInputPin.h"
#include "platform/dshow/base/MediaType.h"

struct RecordedFrame {
  std::vector<uint8_t> bytes;
  bool timed = false;
  REFERENCE_TIME start = 0, stop = 0;
  bool carriesType = false;
  CMediaType type;
};

class CGifFrameRecorder;

class CGifFrameRecorderPin : public CBaseInputPin {
 public:
  CGifFrameRecorderPin(CGifFrameRecorder *recorder, CCriticalSection *lock);
  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;

 private:
  CGifFrameRecorder *const recorder_;
};

class CGifFrameRecorder : public CBaseFilter {
 public:
  CGifFrameRecorder();
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

  // What arrived so far (the test's thread delivers, so no lock is needed).
  const std::vector<RecordedFrame> &Frames() const { return frames_; }

 private:
  friend class CGifFrameRecorderPin;

  CCriticalSection lock_;
  CGifFrameRecorderPin pin_;
  std::vector<RecordedFrame> frames_;
};
