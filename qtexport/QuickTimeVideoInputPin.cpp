/*
 * Connects the pin to the engine's video track: a media type is read into a VideoInputFormat,
 * which the engine is either asked to accept or told to use, and samples and the end of the stream
 * are passed on. The codec settings object takes another way, through the export filter's
 * WithEngine, and returns its result. The engine pointer is tested before use because there may be
 * none.
 */
#include "qtexport/QuickTimeVideoInputPin.h"

#include "support/VideoInputFormat.h"
#include "qtexport/QuickTimeExportFilter.h"

// The settings object reads the pin's owner and export filter while it is constructed, so the base
// pin has to be complete first.
CQuickTimeVideoInputPin::CQuickTimeVideoInputPin(CQuickTimeExportFilter *filter, CCriticalSection *lock)
    : CQuickTimeInputPin(filter, lock, L"Video In", CLSID_VideoCodecPropertyPage), codecSettings_(this) {}

HRESULT STDMETHODCALLTYPE CQuickTimeVideoInputPin::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  // Both identifiers lead to the same settings object; other requests fall through to the common
  // pin.
  if (iid == IID_IVideoCodecSettings || iid == IID_IVideoCodecSettingsAlias) {
    return GetInterface(static_cast<IVideoCodecSettings *>(&codecSettings_), out);
  }
  return CQuickTimeInputPin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CQuickTimeVideoInputPin::CheckMediaType(const CMediaType *type) {
  VideoInputFormat format;
  // A null type, a format block that cannot be read and a missing engine all end in E_FAIL.
  if (!type || !ReadVideoInputFormat(*type, &format)) return E_FAIL;
  CQuickTimeExport2 *engine = ExportFilter()->GetEngine();
  return engine && engine->AcceptVideoFormat(format.width, format.height, format.topDown, format.frameRate,
                                             format.formatCode)
             ? S_OK
             : E_FAIL;
}

// Runs on connection and again for each sample received, so the same format arrives many times.
// The video track's SetFormat keeps its computed row size when width and format code are
// unchanged.
void CQuickTimeVideoInputPin::ApplyFormat(const CMediaType &type) {
  VideoInputFormat format;
  if (!ReadVideoInputFormat(type, &format)) return;
  CQuickTimeExport2 *engine = ExportFilter()->GetEngine();
  if (engine) engine->SetVideoFormat(format.width, format.height, format.topDown, format.frameRate, format.formatCode);
}

bool CQuickTimeVideoInputPin::Deliver(const BYTE *data, uint32_t length, double startSeconds, double stopSeconds) {
  CQuickTimeExport2 *engine = ExportFilter()->Engine();
  return engine && engine->DeliverVideo(data, length, startSeconds, stopSeconds);
}

// Reports S_OK even without an engine, as there is then no track to end.
HRESULT STDMETHODCALLTYPE CQuickTimeVideoInputPin::EndOfStream() {
  CQuickTimeExport2 *engine = ExportFilter()->GetEngine();
  if (engine) engine->EndVideo();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQuickTimeVideoInputPin::CCodecSettings::SetCodec(LONG type) {
  // The lambda captures the argument by reference, so it has to run before this method returns;
  // the same holds for the other settings calls.
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { engine.SetVideoCodec(static_cast<OSType>(type)); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeVideoInputPin::CCodecSettings::SetQuality(LONG percent) {
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { engine.SetQuality(percent); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeVideoInputPin::CCodecSettings::GetCodec(LONG *type) {
  // Checked up front because the lambda writes through the pointer. The value is set only if the
  // lambda runs, so callers look at the result first.
  if (!type) return E_POINTER;
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { *type = static_cast<LONG>(engine.VideoCodec()); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeVideoInputPin::CCodecSettings::GetQuality(BYTE *percent) {
  if (!percent) return E_POINTER;
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { *percent = engine.GetQuality(); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeVideoInputPin::CCodecSettings::SetDataRate(LONG bitsPerSecond) {
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { engine.SetVideoDataRate(bitsPerSecond); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeVideoInputPin::CCodecSettings::GetDataRate(LONG *bitsPerSecond) {
  if (!bitsPerSecond) return E_POINTER;
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { *bitsPerSecond = engine.GetVideoDataRate(); });
}
