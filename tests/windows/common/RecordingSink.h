// A downstream filter for MEDIATYPE_Stream that keeps every sample it
// receives as it came: time stamps, media times, a carried media type and
// the bytes. It has no IStream, so an upstream cannot write past it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BaseInputPin.h"
#include "platform/dshow/base/MediaType.h"
#include "support/CriticalSection.h"

struct ReceivedSample {
  bool timed = false;
  REFERENCE_TIME start = 0, stop = 0;
  bool hasMediaTimes = false;
  LONGLONG mediaStart = 0, mediaStop = 0;
  bool carriesType = false;
  CMediaType type;
  std::vector<uint8_t> bytes;
};

class CRecordingSink;

class CRecordingSinkPin : public CBaseInputPin {
 public:
  CRecordingSinkPin(CRecordingSink *sink, CCriticalSection *lock);
  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;

 private:
  CRecordingSink *sink_;
};

class CRecordingSink : public CBaseFilter {
 public:
  CRecordingSink();

  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  std::vector<ReceivedSample> Samples();

 private:
  friend class CRecordingSinkPin;

  CCriticalSection lock_;
  CCriticalSection samplesLock_;
  CRecordingSinkPin pin_;
  std::vector<ReceivedSample> samples_;
};
