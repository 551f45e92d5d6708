// "Video In": 32-bit RGB frames (FORMAT_VideoInfo or FORMAT_VideoInfo2) for
// the export's video track, with the video codec settings.
#pragma once

#include "animux/QuickTimeExportInterfaces.h"
#include "qtexport/QuickTimeInputPin.h"

class CQuickTimeVideoInputPin : public CQuickTimeInputPin {
 public:
  CQuickTimeVideoInputPin(CQuickTimeExportFilter *filter, CCriticalSection *lock);

  // IVideoCodecSettings (both identifiers), then the common pin answers.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;
  // S_OK for a video format block the engine admits (32-bit RGB), E_FAIL
  // otherwise.
  HRESULT CheckMediaType(const CMediaType *type) override;
  void ApplyFormat(const CMediaType &type) override;
  bool Deliver(const BYTE *data, uint32_t length, double startSeconds, double stopSeconds) override;
  // The engine ends the video track once it has handed out what is queued.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;

 private:
  class CCodecSettings : public CCodecSettingsOf<IVideoCodecSettings> {
   public:
    using CCodecSettingsOf::CCodecSettingsOf;
    HRESULT STDMETHODCALLTYPE SetCodec(LONG type) override;
    HRESULT STDMETHODCALLTYPE SetQuality(LONG percent) override;
    HRESULT STDMETHODCALLTYPE GetCodec(LONG *type) override;
    HRESULT STDMETHODCALLTYPE GetQuality(BYTE *percent) override;
    HRESULT STDMETHODCALLTYPE SetDataRate(LONG bitsPerSecond) override;
    HRESULT STDMETHODCALLTYPE GetDataRate(LONG *bitsPerSecond) override;
  };

  CCodecSettings codecSettings_;
};
