// "Norvane QT FLC Export": a sink filter whose "Video In" (32-bit RGB) and
// "Audio In" (PCM) pins feed the export engine, which writes an FLC file
// into the file named through IFileSinkFilter, or into one given open
// through IQuickTimeExportOutputFile. Stop to Pause starts an export into
// the file named or given at that moment; Stop returns once the file is
// complete. The filter sends no EC_COMPLETE: hosts poll IProgressPosition
// and stop the graph themselves. A failed export (a file that cannot be
// written, or one that reached the format's limits) is reported as
// EC_ERRORABORT with its HRESULT as soon as it happens, and the pins refuse
// samples from then on; an export that got no frame writes no file and
// reports nothing.
#pragma once

#include <atomic>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/NestedInterface.h"
#include "platform/dshow/base/PosPassThru.h"
#include "qtexport/QuickTimeExport2.h"
#include "animux/QuickTimeExportInterfaces.h"
#include "tags/TagSetWriter.h"

class CQuickTimeInputPin;
class CQuickTimeVideoInputPin;
class CQuickTimeAudioInputPin;

class CQuickTimeExportFilter : public CBaseFilter {
 public:
  // The class factory's creation function: E_OUTOFMEMORY in *result and
  // null when the filter cannot be allocated.
  static CUnknown *CALLBACK CreateInstance(IUnknown *outer, HRESULT *result);
  ~CQuickTimeExportFilter() override;

  // The codec settings of the pins, seeking through the pass-through,
  // IProgressPosition of the pin that carries the export's time,
  // IFileSinkFilter, IQuickTimeExportOutputFile, IQuickTimeExportSettings,
  // ITagWriter, then the base's.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  // Stop to Pause starts an export; E_FAIL (and back to stopped) when it
  // cannot start: no file name, no connected pin, no exporter.
  HRESULT STDMETHODCALLTYPE Pause() override;
  // Finishes the export first (the file is complete when Stop returns),
  // without the filter lock, so that streaming threads never wait for it.
  HRESULT STDMETHODCALLTYPE Stop() override;

  int GetPinCount() override { return 2; }
  // 0: Video In, 1: Audio In.
  CBasePin *GetPin(int n) override;

  // Creates the engine on first use, configured for FLC; null when it
  // cannot be allocated.
  virtual CQuickTimeExport2 *GetEngine();
  // The engine if it exists, without creating it (streaming threads).
  CQuickTimeExport2 *Engine() const { return engine_.load(); }

  // Runs operation on the engine: E_FAIL when there is none, else S_OK.
  template <class Operation>
  HRESULT WithEngine(Operation operation) {
    CQuickTimeExport2 *engine = GetEngine();
    if (!engine) return E_FAIL;
    operation(*engine);
    return S_OK;
  }

 protected:
  explicit CQuickTimeExportFilter(IUnknown *outer);

  // A new engine for GetEngine to configure; null when out of memory.
  virtual CQuickTimeExport2 *CreateEngine();
  virtual void EnsurePins();
  virtual void CreatePins();
  virtual bool StartExport();
  virtual void StopExport();

 private:
  class CFileSink : public CNestedInterface<IFileSinkFilter> {
   public:
    explicit CFileSink(CQuickTimeExportFilter *filter);
    // A name whose ANSI form does not fit the 260-byte buffer, or has a
    // character the ANSI code page lacks, is refused; the old name stays.
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *name, AM_MEDIA_TYPE *type) override;

   private:
    CQuickTimeExportFilter *const filter_;
  };

  class COutputFile : public CNestedInterface<IQuickTimeExportOutputFile> {
   public:
    explicit COutputFile(CQuickTimeExportFilter *filter);
    HRESULT STDMETHODCALLTYPE SetOutputFile(HANDLE file) override;

   private:
    CQuickTimeExportFilter *const filter_;
  };

  class CExportSettings : public CNestedInterface<IQuickTimeExportSettings> {
   public:
    explicit CExportSettings(CQuickTimeExportFilter *filter);
    HRESULT STDMETHODCALLTYPE SetQuality(LONG percent) override;
    HRESULT STDMETHODCALLTYPE GetQuality(BYTE *percent) override;
    HRESULT STDMETHODCALLTYPE SetVideoDataRate(LONG bitsPerSecond) override;
    HRESULT STDMETHODCALLTYPE GetVideoDataRate(LONG *bitsPerSecond) override;
    HRESULT STDMETHODCALLTYPE SetAudioDataRate(LONG bitsPerSecond) override;
    HRESULT STDMETHODCALLTYPE GetAudioDataRate(LONG *bitsPerSecond) override;

   private:
    CQuickTimeExportFilter *const filter_;
  };

  // The pass-through, made on the first seeking query and bound to the pin
  // connected then (Video In before Audio In) for the filter's life.
  HRESULT SeekingInterface(REFIID iid, void **out);
  // The pin whose position and seeking stand for the filter's.
  CQuickTimeInputPin *LeadingPin() const;
  // Lets go of a given file not yet used; with lock_ held.
  void ForgetGivenFile();
  // On the worker thread when an export has ended.
  static void ExportEnded(void *filter, ComponentResult result);

  CTagSetWriter tags_;
  CCriticalSection lock_;
  CPosPassThru *passThru_;
  char fileName_[CQuickTimeExport2::kFileNameSize];
  // The next export's file, given open (a duplicate of the host's handle),
  // or null; under lock_.
  HANDLE givenFile_;
  // The running export's stream on that file, closed once it has ended.
  std::atomic<std::FILE *> exportFile_;
  std::atomic<CQuickTimeExport2 *> engine_;
  CQuickTimeVideoInputPin *videoPin_;
  CQuickTimeAudioInputPin *audioPin_;
  CFileSink fileSink_;
  COutputFile outputFile_;
  CExportSettings settings_;
};
