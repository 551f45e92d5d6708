// The host's push source: one output pin that, while the filter is
// active, delivers one sample per frame from a streaming thread of its own
// (sample i from the clock's frame i to its frame i + 1), then end of
// stream.
// Each activation starts again from the first frame. Stop waits for the
// streaming thread, except on that thread itself (a graph let go while the
// thread reports an event is torn down there), and the thread holds the
// filter until it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BaseOutputPin.h"
#include "support/FrameClock.h"

typedef std::vector<uint8_t> FrameBytes;

class CFramePushSource;

class CFramePushPin : public CBaseOutputPin {
 public:
  CFramePushPin(CFramePushSource *source, CCriticalSection *lock);
  ~CFramePushPin() override;

  // Only the source's media type, which it also proposes.
  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT GetMediaType(int position, CMediaType *type) override;
  // Buffers that hold the largest frame.
  HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
  // Start and stop the streaming thread.
  HRESULT Active() override;
  HRESULT Inactive() override;

 private:
  static DWORD WINAPI ThreadEntry(void *pin);
  void Push();
  // Frame index in a buffer of the allocator, timed; *sample is null on
  // failure.
  HRESULT FillFrame(size_t index, IMediaSample **sample);

  CFramePushSource *const source_;
  HANDLE thread_;
  DWORD threadId_;
  std::atomic<bool> stopping_;
};

class CFramePushSource : public CBaseFilter {
 public:
  // type: the media type of the samples; clock: their times.
  CFramePushSource(const CMediaType &type, std::vector<FrameBytes> frames, const CFrameClock &clock);

  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

  // Samples delivered (accepted downstream) in the current or last run.
  LONG Delivered() const { return delivered_.load(); }

 private:
  friend class CFramePushPin;

  CCriticalSection lock_;
  const CMediaType type_;
  const std::vector<FrameBytes> frames_;
  const CFrameClock clock_;
  std::atomic<LONG> delivered_;
  CFramePushPin pin_;
};
