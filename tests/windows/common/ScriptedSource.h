// A test's upstream filter: one output pin of a fixed media type that
// delivers exactly the samples the test sends, on the test's thread, and
// answers seeking with a fixed duration (so that a test can tell which
// upstream pin a seeking pass-through reaches).
#pragma once

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BaseOutputPin.h"
#include "platform/dshow/base/NestedInterface.h"

class CScriptedSource;

class CScriptedPin : public CBaseOutputPin {
 public:
  CScriptedPin(CScriptedSource *source, CCriticalSection *lock);

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;
  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT GetMediaType(int position, CMediaType *type) override;
  HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;

 private:
  // Only the duration is known; everything else is not implemented.
  class CSeeking : public CNestedInterface<IMediaSeeking> {
   public:
    CSeeking(CScriptedPin *pin);
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD *capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID *format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG *duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG *, const GUID *, LONGLONG, const GUID *) override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG *, DWORD, LONGLONG *, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG *, LONGLONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG *, LONGLONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRate(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRate(double *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG *) override { return E_NOTIMPL; }

   private:
    CScriptedPin *const pin_;
  };

  CScriptedSource *const source_;
  CSeeking seeking_;
};

class CScriptedSource : public CBaseFilter {
 public:
  // bufferBytes: the size of each of the two buffers; duration: what the
  // pin's seeking reports, in 100 ns units.
  CScriptedSource(const CMediaType &type, LONG bufferBytes, REFERENCE_TIME duration);

  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  IPin *OutputPin() { return &pin_; }

  // One sample of `length` bytes; null times send a sample without time
  // stamps, a non-null type is carried by the sample, non-null media times
  // (start and stop) are set on it, and flags (AM_SAMPLE_SPLICEPOINT: a
  // sync point, AM_SAMPLE_DATADISCONTINUITY) mark it. The receiver's result.
  HRESULT Send(const void *data, LONG length, const REFERENCE_TIME *start, const REFERENCE_TIME *stop,
               const AM_MEDIA_TYPE *carried = nullptr, const LONGLONG *mediaTimes = nullptr, DWORD flags = 0);
  HRESULT End();

 private:
  friend class CScriptedPin;

  CCriticalSection lock_;
  const CMediaType type_;
  const LONG bufferBytes_;
  const REFERENCE_TIME duration_;
  CScriptedPin pin_;
};
