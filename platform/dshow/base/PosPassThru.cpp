/*
 * Answers both seeking interfaces by asking the pin connected upstream. Each IMediaSeeking method
 * goes through Forward, which has UpstreamSeeking find the interface, makes the call and drops the
 * reference. IMediaPosition is built on top of these: GetSeconds, SetPositionSeconds and CanSeek
 * convert seconds or pick out a capability bit, then take the same route. No position, rate or
 * format is stored here, so a change of connection takes effect with the next call.
 */
#include "platform/dshow/base/PosPassThru.h"

#include <cmath>

namespace {

const double kUnitsPerSecond = 10000000.0;

// Rounds to the nearest unit, so that a product falling just short of a whole number in floating
// point does not lose a unit: 1.5 s gives 15000000.
LONGLONG ToUnits(REFTIME seconds) { return std::llround(seconds * kUnitsPerSecond); }

}  // namespace

// *result is written on failure only, so the caller sets it to a success code beforehand. The
// object is built even with a null pin; its forwarded calls then return E_POINTER.
CPosPassThru::CPosPassThru(const WCHAR *, IUnknown *outer, HRESULT *result, IPin *pin)
    : CUnknown(outer), pin_(pin) {
  if (!pin && result) *result = E_POINTER;
}

// The casts pick the base whose vtable matches the interface asked for. IDispatch is reached
// through IMediaPosition, which derives from it.
HRESULT STDMETHODCALLTYPE CPosPassThru::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking *>(this), out);
  if (iid == IID_IMediaPosition || iid == IID_IDispatch) {
    return GetInterface(static_cast<IMediaPosition *>(this), out);
  }
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// On S_OK the caller owns one reference and must release it, as Forward does. On failure *seeking
// is null and there is nothing to release.
HRESULT CPosPassThru::UpstreamSeeking(IMediaSeeking **seeking) {
  *seeking = nullptr;
  if (!pin_) return E_POINTER;
  IPin *upstream = nullptr;
  if (FAILED(pin_->ConnectedTo(&upstream)) || !upstream) return VFW_E_NOT_CONNECTED;
  HRESULT hr = upstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(seeking));
  // The interface obtained above carries its own reference, so the one from ConnectedTo can go,
  // whether or not the query succeeded.
  upstream->Release();
  if (FAILED(hr)) {
    *seeking = nullptr;
    // Whatever the query's error was, the caller sees E_NOTIMPL: connected, but without seeking.
    return E_NOTIMPL;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCapabilities(DWORD *capabilities) {
  return Forward(&IMediaSeeking::GetCapabilities, capabilities);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CheckCapabilities(DWORD *capabilities) {
  return Forward(&IMediaSeeking::CheckCapabilities, capabilities);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::IsFormatSupported(const GUID *format) {
  return Forward(&IMediaSeeking::IsFormatSupported, format);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::QueryPreferredFormat(GUID *format) {
  return Forward(&IMediaSeeking::QueryPreferredFormat, format);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTimeFormat(GUID *format) {
  return Forward(&IMediaSeeking::GetTimeFormat, format);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::IsUsingTimeFormat(const GUID *format) {
  return Forward(&IMediaSeeking::IsUsingTimeFormat, format);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetTimeFormat(const GUID *format) {
  return Forward(&IMediaSeeking::SetTimeFormat, format);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetDuration(LONGLONG *duration) {
  return Forward(&IMediaSeeking::GetDuration, duration);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetStopPosition(LONGLONG *stop) {
  return Forward(&IMediaSeeking::GetStopPosition, stop);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCurrentPosition(LONGLONG *current) {
  return Forward(&IMediaSeeking::GetCurrentPosition, current);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::ConvertTimeFormat(LONGLONG *target, const GUID *targetFormat,
                                                          LONGLONG source, const GUID *sourceFormat) {
  return Forward(&IMediaSeeking::ConvertTimeFormat, target, targetFormat, source, sourceFormat);
}

// Both pointers go upstream unchanged, so a position that the upstream writes back through them
// reaches the caller directly.
HRESULT STDMETHODCALLTYPE CPosPassThru::SetPositions(LONGLONG *current, DWORD currentFlags, LONGLONG *stop,
                                                     DWORD stopFlags) {
  return Forward(&IMediaSeeking::SetPositions, current, currentFlags, stop, stopFlags);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetPositions(LONGLONG *current, LONGLONG *stop) {
  return Forward(&IMediaSeeking::GetPositions, current, stop);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetAvailable(LONGLONG *earliest, LONGLONG *latest) {
  return Forward(&IMediaSeeking::GetAvailable, earliest, latest);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetRate(double rate) { return Forward(&IMediaSeeking::SetRate, rate); }

HRESULT STDMETHODCALLTYPE CPosPassThru::GetRate(double *rate) { return Forward(&IMediaSeeking::GetRate, rate); }

HRESULT STDMETHODCALLTYPE CPosPassThru::GetPreroll(LONGLONG *preroll) {
  return Forward(&IMediaSeeking::GetPreroll, preroll);
}

// Zero tells Automation callers that there is no type information, in line with the E_NOTIMPL of
// the other three IDispatch methods.
HRESULT STDMETHODCALLTYPE CPosPassThru::GetTypeInfoCount(UINT *count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo **info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                                               UINT *) {
  return E_NOTIMPL;
}

// get is the IMediaSeeking getter to forward, which lets one body serve duration, current
// position, stop position and preroll. The value is taken as 100 ns units, so the upstream must be
// using media time: 25000000 becomes 2.5 s. On failure *seconds is left untouched.
HRESULT CPosPassThru::GetSeconds(HRESULT (STDMETHODCALLTYPE IMediaSeeking::*get)(LONGLONG *), REFTIME *seconds) {
  if (!seconds) return E_POINTER;
  LONGLONG units = 0;
  HRESULT hr = Forward(get, &units);
  if (SUCCEEDED(hr)) *seconds = static_cast<double>(units) / kUnitsPerSecond;
  return hr;
}

// Moves one end and leaves the other alone: the end not being set gets a null pointer and
// AM_SEEKING_NoPositioning. With stop true and 2.5 s, the upstream gets an absolute stop of
// 25000000 and keeps its current position.
HRESULT CPosPassThru::SetPositionSeconds(REFTIME seconds, bool stop) {
  LONGLONG units = ToUnits(seconds);
  if (stop) return SetPositions(nullptr, AM_SEEKING_NoPositioning, &units, AM_SEEKING_AbsolutePositioning);
  return SetPositions(&units, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// S_OK means that the question was answered, not that seeking is possible; the answer is in
// *canSeek. It is an Automation boolean, where true is -1, so callers should test it against zero
// and not against 1. On failure it is not written.
HRESULT CPosPassThru::CanSeek(DWORD capability, LONG *canSeek) {
  if (!canSeek) return E_POINTER;
  DWORD capabilities = 0;
  HRESULT hr = GetCapabilities(&capabilities);
  if (FAILED(hr)) return hr;
  *canSeek = (capabilities & capability) ? OATRUE : OAFALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_Duration(REFTIME *length) {
  return GetSeconds(&IMediaSeeking::GetDuration, length);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_CurrentPosition(REFTIME time) { return SetPositionSeconds(time, false); }

HRESULT STDMETHODCALLTYPE CPosPassThru::get_CurrentPosition(REFTIME *time) {
  return GetSeconds(&IMediaSeeking::GetCurrentPosition, time);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_StopTime(REFTIME *time) {
  return GetSeconds(&IMediaSeeking::GetStopPosition, time);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_StopTime(REFTIME time) { return SetPositionSeconds(time, true); }

HRESULT STDMETHODCALLTYPE CPosPassThru::get_PrerollTime(REFTIME *time) {
  return GetSeconds(&IMediaSeeking::GetPreroll, time);
}

// Preroll can be read but not set: IMediaSeeking has no method to forward this to.
HRESULT STDMETHODCALLTYPE CPosPassThru::put_PrerollTime(REFTIME) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CPosPassThru::put_Rate(double rate) { return SetRate(rate); }

HRESULT STDMETHODCALLTYPE CPosPassThru::get_Rate(double *rate) { return GetRate(rate); }

HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekForward(LONG *canSeek) {
  return CanSeek(AM_SEEKING_CanSeekForwards, canSeek);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekBackward(LONG *canSeek) {
  return CanSeek(AM_SEEKING_CanSeekBackwards, canSeek);
}
