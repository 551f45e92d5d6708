// A test's upstream filter with a streaming thread of its own, as a file
// source or a splitter has: while it is active, the thread delivers the
// scripted samples, then end of stream. Its Stop waits for that thread,
// except on that thread itself (a graph torn down by an event the thread
// raised downstream), where the thread ends by itself. The thread holds the
// filter until it has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BaseOutputPin.h"
#include "platform/dshow/base/MediaType.h"

struct StreamedSample {
  std::vector<uint8_t> bytes;
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  const CMediaType *carried;  // a type the sample carries, or null
};

class CStreamingSource;

class CStreamingPin : public CBaseOutputPin {
 public:
  CStreamingPin(CStreamingSource *source, CCriticalSection *lock);
  ~CStreamingPin() override;

  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT GetMediaType(int position, CMediaType *type) override;
  HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

 private:
  static DWORD WINAPI ThreadEntry(void *pin);
  void Push();

  CStreamingSource *const source_;
  HANDLE thread_;
  DWORD threadId_;
  std::atomic<bool> stopping_;
};

class CStreamingSource : public CBaseFilter {
 public:
  CStreamingSource(const CMediaType &type, std::vector<StreamedSample> samples);

  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  IPin *OutputPin() { return &pin_; }

 private:
  friend class CStreamingPin;

  CCriticalSection lock_;
  const CMediaType type_;
  const std::vector<StreamedSample> samples_;
  CStreamingPin pin_;
};
