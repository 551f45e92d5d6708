// A test's downstream filter: one input pin that takes one major type (and
// subtype, unless GUID_NULL) and keeps every sample it receives as it came:
// the bytes, time stamps, media times and a carried media type. It has no
// IStream, so an upstream stream writer cannot write past it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BaseInputPin.h"
#include "platform/dshow/base/MediaType.h"
#include "support/CriticalSection.h"

struct ReceivedSample {
  bool timed = false;  // both time stamps set
  REFERENCE_TIME start = 0, stop = 0;
  bool hasMediaTimes = false;
  LONGLONG mediaStart = 0, mediaStop = 0;
  bool syncPoint = false;
  bool carriesType = false;
  CMediaType type;
  std::vector<uint8_t> bytes;
};

class CRecordingSink;

class CRecordingSinkPin : public CBaseInputPin {
 public:
  CRecordingSinkPin(CRecordingSink *sink, CCriticalSection *lock, const GUID &major, const GUID &subtype);
  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;

 private:
  CRecordingSink *const sink_;
  const GUID major_, subtype_;
};

class CRecordingSink : public CBaseFilter {
 public:
  CRecordingSink(const GUID &major, const GUID &subtype = GUID_NULL);

  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  // What arrived so far, in order.
  std::vector<ReceivedSample> Samples();

 private:
  friend class CRecordingSinkPin;

  CCriticalSection lock_;
  CCriticalSection samplesLock_;
  CRecordingSinkPin pin_;
  std::vector<ReceivedSample> samples_;
};
