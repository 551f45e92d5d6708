/*
 * Connects the audio input pin to the export engine, which it asks the filter for on each call.
 * CheckMediaType and ApplyFormat parse the type with the same reader, the first to ask whether the
 * engine admits the format and the second to set it. Samples then go through Deliver to the
 * engine's audio queue until EndOfStream ends the track. Codec settings are answered by a member
 * object that forwards to the engine.
 */
#include "qtexport/QuickTimeAudioInputPin.h"

#include "qtexport/AudioInputFormat.h"
#include "qtexport/QuickTimeExportFilter.h"

CQuickTimeAudioInputPin::CQuickTimeAudioInputPin(CQuickTimeExportFilter *filter, CCriticalSection *lock)
    : CQuickTimeInputPin(filter, lock, L"Audio In", CLSID_AudioCodecPropertyPage), codecSettings_(this) {}

HRESULT STDMETHODCALLTYPE CQuickTimeAudioInputPin::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  // The settings interface lives on the member object, not on the pin class itself, so it is
  // handed out here before the base class is asked.
  if (iid == IID_IAudioCodecSettings) return GetInterface(static_cast<IAudioCodecSettings *>(&codecSettings_), out);
  return CQuickTimeInputPin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CQuickTimeAudioInputPin::CheckMediaType(const CMediaType *type) {
  AudioInputFormat format;
  if (!type || !ReadAudioInputFormat(*type, &format)) return E_FAIL;
  CQuickTimeExport2 *engine = ExportFilter()->GetEngine();
  // Without an engine no format is accepted, even well-formed PCM.
  return engine && engine->AcceptAudioFormat(format.sampleRate, format.channels, format.bitsPerSample) ? S_OK
                                                                                                       : E_FAIL;
}

void CQuickTimeAudioInputPin::ApplyFormat(const CMediaType &type) {
  AudioInputFormat format;
  // An unreadable type leaves the engine's previous format in place, and no error is reported.
  if (!ReadAudioInputFormat(type, &format)) return;
  CQuickTimeExport2 *engine = ExportFilter()->GetEngine();
  if (engine) engine->SetAudioFormat(format.sampleRate, format.channels, format.bitsPerSample);
}

bool CQuickTimeAudioInputPin::Deliver(const BYTE *data, uint32_t length, double startSeconds, double stopSeconds) {
  CQuickTimeExport2 *engine = ExportFilter()->Engine();
  // False both when there is no engine and when the engine does not take the sample.
  return engine && engine->DeliverAudio(data, length, startSeconds, stopSeconds);
}

HRESULT STDMETHODCALLTYPE CQuickTimeAudioInputPin::EndOfStream() {
  CQuickTimeExport2 *engine = ExportFilter()->GetEngine();
  if (engine) engine->EndAudio();
  // Succeeds even without an engine, as there is then no track to end.
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQuickTimeAudioInputPin::CCodecSettings::SetCodec(LONG type) {
  // The cast keeps all 32 bits of the code; GetCodec casts back, so a code with the top bit set
  // reads as a negative LONG.
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { engine.SetAudioCodec(static_cast<OSType>(type)); });
}

// Audio has no quality of its own in the export.
HRESULT STDMETHODCALLTYPE CQuickTimeAudioInputPin::CCodecSettings::SetQuality(LONG) { return S_OK; }

HRESULT STDMETHODCALLTYPE CQuickTimeAudioInputPin::CCodecSettings::GetCodec(LONG *type) {
  // Checked before the engine is involved, because the lambda writes through the pointer.
  if (!type) return E_POINTER;
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { *type = static_cast<LONG>(engine.AudioCodec()); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeAudioInputPin::CCodecSettings::GetQuality(BYTE *percent) {
  if (!percent) return E_POINTER;
  *percent = 0;
  return S_OK;
}
