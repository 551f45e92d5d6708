// A media sample over memory of the test's own that keeps whatever is set
// on it, including what a real sample refuses: a claimed data length beyond
// its buffer's size. For calling a filter's sample handling directly.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/base/MediaType.h"

class CMemorySample : public IMediaSample {
 public:
  // The buffer holds `bytes`; GetSize answers `size` (all of them when
  // negative) and GetActualDataLength their count until set otherwise.
  explicit CMemorySample(std::vector<uint8_t> bytes, LONG size = -1);
  CMemorySample(const CMemorySample &) = delete;
  CMemorySample &operator=(const CMemorySample &) = delete;

  // The type the sample carries, null when none.
  const CMediaType *CarriedType() const { return hasType_ ? &type_ : nullptr; }
  const std::vector<uint8_t> &Bytes() const { return bytes_; }

  // Lives on the test's stack: references are counted, never deleted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE GetPointer(BYTE **buffer) override;
  LONG STDMETHODCALLTYPE GetSize() override { return size_; }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return S_OK; }
  LONG STDMETHODCALLTYPE GetActualDataLength() override { return actual_; }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE **type) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE *type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG *start, LONGLONG *stop) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG *start, LONGLONG *stop) override;

 private:
  std::vector<uint8_t> bytes_;
  LONG size_;
  LONG actual_;
  bool timed_ = false;
  REFERENCE_TIME start_ = 0, stop_ = 0;
  bool mediaTimed_ = false;
  LONGLONG mediaStart_ = 0, mediaStop_ = 0;
  bool hasType_ = false;
  CMediaType type_;
};
