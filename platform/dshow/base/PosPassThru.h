// Seeking for a filter that passes it upstream: IMediaSeeking and
// IMediaPosition of the filter answered by the IMediaSeeking of the pin
// connected to one of the filter's input pins. IMediaPosition's seconds
// are converted to and from media time (100 ns units).
#pragma once

#include "platform/dshow/base/Unknown.h"

class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
 public:
  // name: for the reader of the code only. outer: the filter's controlling
  // IUnknown. pin: the filter's input pin, not referenced (the filter owns
  // both); a null pin sets *result to E_POINTER.
  CPosPassThru(const WCHAR *name, IUnknown *outer, HRESULT *result, IPin *pin);

  FORWARD_IUNKNOWN_TO_OWNER
  // IMediaSeeking, IMediaPosition (and IDispatch), then IUnknown.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  // IMediaSeeking
  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD *capabilities) override;
  HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD *capabilities) override;
  HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID *format) override;
  HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID *format) override;
  HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID *format) override;
  HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID *format) override;
  HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID *format) override;
  HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG *duration) override;
  HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG *stop) override;
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG *current) override;
  HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG *target, const GUID *targetFormat, LONGLONG source,
                                              const GUID *sourceFormat) override;
  HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG *current, DWORD currentFlags, LONGLONG *stop,
                                         DWORD stopFlags) override;
  HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG *current, LONGLONG *stop) override;
  HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG *earliest, LONGLONG *latest) override;
  HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
  HRESULT STDMETHODCALLTYPE GetRate(double *rate) override;
  HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG *preroll) override;

  // IDispatch: no type information; IMediaPosition is called directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID locale,
                                          DISPID *ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS *params,
                                   VARIANT *result, EXCEPINFO *exception, UINT *argumentError) override;

  // IMediaPosition, in seconds.
  HRESULT STDMETHODCALLTYPE get_Duration(REFTIME *length) override;
  HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME time) override;
  HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME *time) override;
  HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME *time) override;
  HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME time) override;
  HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME *time) override;
  HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME time) override;
  HRESULT STDMETHODCALLTYPE put_Rate(double rate) override;
  HRESULT STDMETHODCALLTYPE get_Rate(double *rate) override;
  HRESULT STDMETHODCALLTYPE CanSeekForward(LONG *canSeek) override;
  HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG *canSeek) override;

 private:
  // The upstream IMediaSeeking, referenced; VFW_E_NOT_CONNECTED when the pin
  // is not connected, E_NOTIMPL when the upstream pin cannot seek.
  HRESULT UpstreamSeeking(IMediaSeeking **seeking);

  // Calls one IMediaSeeking method on the upstream pin.
  template <class... Params, class... Args>
  HRESULT Forward(HRESULT (STDMETHODCALLTYPE IMediaSeeking::*method)(Params...), Args... args) {
    IMediaSeeking *seeking = nullptr;
    HRESULT hr = UpstreamSeeking(&seeking);
    if (FAILED(hr)) return hr;
    hr = (seeking->*method)(args...);
    seeking->Release();
    return hr;
  }
  HRESULT GetSeconds(HRESULT (STDMETHODCALLTYPE IMediaSeeking::*get)(LONGLONG *), REFTIME *seconds);
  HRESULT SetPositionSeconds(REFTIME seconds, bool stop);
  HRESULT CanSeek(DWORD capability, LONG *canSeek);

  IPin *const pin_;
};
