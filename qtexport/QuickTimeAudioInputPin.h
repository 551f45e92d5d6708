// "Audio In": PCM audio (FORMAT_WaveFormatEx, format tag 1) for the
// export's sound track, with the audio codec settings.
#pragma once

#include "animux/QuickTimeExportInterfaces.h"
#include "qtexport/QuickTimeInputPin.h"

class CQuickTimeAudioInputPin : public CQuickTimeInputPin {
 public:
  CQuickTimeAudioInputPin(CQuickTimeExportFilter *filter, CCriticalSection *lock);

  // IAudioCodecSettings, then the common pin answers.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;
  // S_OK for PCM of any rate, channel count and sample size the engine
  // admits, E_FAIL otherwise.
  HRESULT CheckMediaType(const CMediaType *type) override;
  void ApplyFormat(const CMediaType &type) override;
  bool Deliver(const BYTE *data, uint32_t length, double startSeconds, double stopSeconds) override;
  // The engine ends the sound track once it has handed out what is queued.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;

 private:
  class CCodecSettings : public CCodecSettingsOf<IAudioCodecSettings> {
   public:
    using CCodecSettingsOf::CCodecSettingsOf;
    HRESULT STDMETHODCALLTYPE SetCodec(LONG type) override;
    HRESULT STDMETHODCALLTYPE SetQuality(LONG percent) override;
    HRESULT STDMETHODCALLTYPE GetCodec(LONG *type) override;
    HRESULT STDMETHODCALLTYPE GetQuality(BYTE *percent) override;
  };

  CCodecSettings codecSettings_;
};
