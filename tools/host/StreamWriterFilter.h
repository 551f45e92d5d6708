// The host's stream writer: a sink for a MEDIATYPE_Stream byte stream that
// writes each sample at the byte position of its time stamps (a sample
// without them goes after the last byte written), offers IStream on its
// input pin for writes at the end, and reports end of stream to the graph
// as a renderer does: at once while running, else when it next runs (a
// source pushes from Pause on, so a short stream may end before the graph
// runs; stopping or flushing forgets it). The file is created when the filter first leaves
// the stopped state after SetFileName (or, given open with SetOutputFile,
// emptied then), and kept until the next name or file or the filter's end,
// so that consecutive runs land in one file.
#pragma once

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BaseInputPin.h"
#include "platform/dshow/base/NestedInterface.h"
#include "tools/host/PositionedFile.h"

class CStreamWriterFilter;

class CStreamWriterPin : public CBaseInputPin {
 public:
  CStreamWriterPin(CStreamWriterFilter *filter, CCriticalSection *lock);

  // IStream, then the input pin's interfaces.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;
  // MEDIATYPE_Stream, any subtype.
  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;

 private:
  class CStream : public CNestedInterface<IStream> {
   public:
    explicit CStream(CStreamWriterPin *pin);
    HRESULT STDMETHODCALLTYPE Read(void *data, ULONG length, ULONG *read) override;
    HRESULT STDMETHODCALLTYPE Write(const void *data, ULONG length, ULONG *written) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *stream, ULARGE_INTEGER length, ULARGE_INTEGER *read,
                                     ULARGE_INTEGER *written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER length, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER length, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream **copy) override;

   private:
    CStreamWriterPin *const pin_;
  };

  CStreamWriterFilter *const writer_;
  CStream stream_;
};

class CStreamWriterFilter : public CBaseFilter, public IFileSinkFilter, public IAMFilterMiscFlags {
 public:
  CStreamWriterFilter();
  ~CStreamWriterFilter() override;

  FORWARD_IUNKNOWN_TO_OWNER
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

  // From stopped: creates the file named last, if not yet created.
  HRESULT STDMETHODCALLTYPE Pause() override;
  // Reports an end of stream that came before.
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE Stop() override;

  // IFileSinkFilter
  HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE *type) override;
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *name, AM_MEDIA_TYPE *type) override;
  // Instead of a name: a file open for writing, of which the filter keeps a
  // duplicate, so that nothing is opened by name. While stopped.
  HRESULT SetOutputFile(HANDLE file);
  // IAMFilterMiscFlags: a renderer, so that the graph waits for its
  // end of stream.
  ULONG STDMETHODCALLTYPE GetMiscFlags() override;

  // The first write failure since the file was created, or S_OK.
  HRESULT WriteResult();

  // The input's end of stream: EC_COMPLETE now when running, else held for
  // Run. Forget drops one that is held.
  void EndOfStreamReached();
  void ForgetEndOfStream();

  // The file operations of the pin and its IStream, under the writer lock.
  virtual HRESULT WriteSample(bool positioned, uint64_t position, const BYTE *data, uint32_t length);
  HRESULT WriteAtCursor(const void *data, uint32_t length);
  HRESULT Seek(int64_t move, DWORD origin, uint64_t *position);

 private:
  HRESULT Remember(HRESULT hr);
  // Closes the file, named or given; under both locks.
  void ForgetFile();
  // True (and the end no longer held) when an end of stream was held.
  bool TakeHeldEndOfStream();

  CCriticalSection filterLock_;
  // Guards endHeld_ alone, so that the event goes out with no lock held.
  CCriticalSection endLock_;
  bool endHeld_;
  CCriticalSection fileLock_;
  CStreamWriterPin pin_;
  WCHAR *fileName_;
  HANDLE givenFile_;  // or INVALID_HANDLE_VALUE
  bool fileCreated_;
  CPositionedFile file_;
  uint64_t end_;
  HRESULT writeResult_;
};
