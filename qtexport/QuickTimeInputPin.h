// The common part of the export filter's two input pins: progress, property
// pages, and a Receive that hands every sample's format and bytes to the
// export engine on the upstream streaming thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "animux/ProgressPosition.h"
#include "platform/dshow/base/BaseInputPin.h"
#include "platform/dshow/base/NestedInterface.h"
#include "platform/dshow/base/SpecifyPropertyPages.h"

class CQuickTimeExportFilter;

class CQuickTimeInputPin : public CBaseInputPin {
 public:
  // propertyPage: the page the pin names through ISpecifyPropertyPages.
  CQuickTimeInputPin(CQuickTimeExportFilter *filter, CCriticalSection *lock, const WCHAR *name,
                     REFCLSID propertyPage);

  // IProgressPosition and ISpecifyPropertyPages, then IMemInputPin and IPin.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;
  // Stores the type and hands its format to the engine.
  HRESULT SetMediaType(const CMediaType *type) override;
  // Takes a carried media type as it comes (no check), applies the pin's
  // format, records the progress and delivers the bytes: S_OK when the
  // engine took them, E_FAIL otherwise (no export running, a sample the
  // source refuses, no data). Holds no filter lock, so that Stop never
  // waits for it; the flushing and state checks of the base are not made.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;

  // Hands the format of `type` to the engine; a type whose format block
  // cannot be read is ignored.
  virtual void ApplyFormat(const CMediaType &type) = 0;
  // True when the engine took the sample.
  virtual bool Deliver(const BYTE *data, uint32_t length, double startSeconds, double stopSeconds) = 0;

  // The later of the last timed sample's start and stop, in seconds.
  double ProgressSeconds() const { return progressSeconds_.load(); }

 protected:
  CQuickTimeExportFilter *ExportFilter() const { return exportFilter_; }

  // What a pin's codec settings share: nested in the pin, they reach the
  // engine through the export filter.
  template <class Settings>
  class CCodecSettingsOf : public CNestedInterface<Settings> {
   public:
    explicit CCodecSettingsOf(CQuickTimeInputPin *pin)
        : CNestedInterface<Settings>(pin->GetOwner()), filter_(pin->ExportFilter()) {}

   protected:
    CQuickTimeExportFilter *const filter_;
  };

 private:
  class CProgressPosition : public CNestedInterface<IProgressPosition> {
   public:
    explicit CProgressPosition(CQuickTimeInputPin *pin);
    HRESULT STDMETHODCALLTYPE GetPosition(double *seconds) override;

   private:
    CQuickTimeInputPin *const pin_;
  };

  // Replaces the pin's type by one a sample carries, under the filter lock
  // (the host may read the type meanwhile). A copy that cannot be made
  // leaves the old type.
  void TakeCarriedType(const AM_MEDIA_TYPE &carried);

  CQuickTimeExportFilter *const exportFilter_;
  // Written by the streaming thread, read by the host's.
  std::atomic<double> progressSeconds_;
  CProgressPosition progress_;
  CSpecifyPropertyPages pages_;
};
