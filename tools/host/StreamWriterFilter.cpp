/*
 * Takes a byte stream on one input pin and writes it to a file, either sample by sample or through
 * the pin's IStream. Both ways end in the filter's write methods, where fileLock_ guards the file,
 * end_ and the first failure together. The calls that choose or open the target take filterLock_
 * first and fileLock_ second, and work only from the stopped state. A target must be set before
 * the first Pause, which opens it. End of stream takes its own path, under endLock_.
 */
#include "tools/host/StreamWriterFilter.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "support/ScopedLock.h"

// {2C1D1E3A-7E0B-4B5C-9D1A-6A0C3B9E5F21}: the host's own class, never
// registered.
static const CLSID kStreamWriterClsid = {
    0x2C1D1E3A, 0x7E0B, 0x4B5C, {0x9D, 0x1A, 0x6A, 0x0C, 0x3B, 0x9E, 0x5F, 0x21}};

// The stream asks this pin for its owner while being built, which works because the base class is
// complete by then.
CStreamWriterPin::CStreamWriterPin(CStreamWriterFilter *filter, CCriticalSection *lock)
    : CBaseInputPin(filter, lock, L"Input"), writer_(filter), stream_(this) {}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IStream || iid == IID_ISequentialStream) {
    return GetInterface(static_cast<IStream *>(&stream_), out);
  }
  return CBaseInputPin::NonDelegatingQueryInterface(iid, out);
}

// S_FALSE is the refusal, and SUCCEEDED would accept it, so compare with S_OK.
HRESULT CStreamWriterPin::CheckMediaType(const CMediaType *type) {
  return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::Receive(IMediaSample *sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // S_FALSE is no failure, but it must also end here: the base refuses samples that way during a
  // flush.
  if (hr != S_OK) return hr;
  BYTE *data = nullptr;
  hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  LONG length = sample->GetActualDataLength();
  if (length < 0) return E_UNEXPECTED;
  REFERENCE_TIME start = 0, stop = 0;
  // The start time is a byte offset: start 4096 with 100 bytes fills 4096 to 4195. A negative
  // start counts as no time stamp, and the stop time is not used.
  bool positioned = SUCCEEDED(sample->GetTime(&start, &stop)) && start >= 0;
  hr = writer_->WriteSample(positioned, static_cast<uint64_t>(start), data, static_cast<uint32_t>(length));
  if (FAILED(hr)) SetRuntimeError(hr);
  return hr;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  writer_->EndOfStreamReached();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::BeginFlush() {
  // A held end belongs to the data now being thrown away; kept, it would complete the next run too
  // early.
  writer_->ForgetEndOfStream();
  return CBaseInputPin::BeginFlush();
}

CStreamWriterPin::CStream::CStream(CStreamWriterPin *pin) : CNestedInterface<IStream>(pin->GetOwner()), pin_(pin) {}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::Read(void *, ULONG, ULONG *read) {
  if (read) *read = 0;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::Write(const void *data, ULONG length, ULONG *written) {
  if (written) *written = 0;
  if (!data && length) return STG_E_INVALIDPOINTER;
  HRESULT hr = pin_->writer_->WriteAtCursor(data, length);
  // The count is all or nothing: the full length on success, 0 on any failure.
  if (SUCCEEDED(hr) && written) *written = length;
  return hr;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::Seek(LARGE_INTEGER move, DWORD origin,
                                                         ULARGE_INTEGER *position) {
  uint64_t reached = 0;
  HRESULT hr = pin_->writer_->Seek(move.QuadPart, origin, &reached);
  if (SUCCEEDED(hr) && position) position->QuadPart = reached;
  return hr;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *,
                                                           ULARGE_INTEGER *) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::Commit(DWORD) { return S_OK; }

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::Revert() { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::Stat(STATSTG *, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CStreamWriterPin::CStream::Clone(IStream **copy) {
  if (copy) *copy = nullptr;
  return E_NOTIMPL;
}

CStreamWriterFilter::CStreamWriterFilter()
    : CBaseFilter(nullptr, &filterLock_, kStreamWriterClsid),
      endHeld_(false),
      pin_(this, &filterLock_),
      fileName_(nullptr),
      givenFile_(INVALID_HANDLE_VALUE),
      fileCreated_(false),
      end_(0),
      writeResult_(S_OK) {}

CStreamWriterFilter::~CStreamWriterFilter() {
  delete[] fileName_;
  if (givenFile_ != INVALID_HANDLE_VALUE) CloseHandle(givenFile_);
}

HRESULT STDMETHODCALLTYPE CStreamWriterFilter::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter *>(this), out);
  if (iid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags *>(this), out);
  return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CStreamWriterFilter::Pause() {
  CScopedLock hold(&filterLock_, true);
  if (IsStopped()) {
    CScopedLock fileHold(&fileLock_, true);
    const bool given = givenFile_ != INVALID_HANDLE_VALUE;
    // At most one of the two is set, since SetFileName and SetOutputFile each drop the other's
    // target.
    if (!fileName_ && !given) return E_UNEXPECTED;
    // Stopping leaves fileCreated_ set, so a later Pause keeps the file, end_ and any write
    // failure. If the first run ended at byte 1000, an unstamped sample of the second goes to
    // 1000.
    if (!fileCreated_) {
      HRESULT hr = given ? file_.Attach(givenFile_) : file_.Create(fileName_);
      if (FAILED(hr)) return hr;
      fileCreated_ = true;
      end_ = 0;
      writeResult_ = S_OK;
    }
  }
  // The file must be ready before this call, as samples may arrive from here on. A failure above
  // leaves the filter stopped.
  return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE CStreamWriterFilter::Run(REFERENCE_TIME start) {
  HRESULT hr = CBaseFilter::Run(start);
  // The base must set the running state before the held end is looked for; in the other order, an
  // end arriving in between would be held and not reported in this run.
  if (SUCCEEDED(hr) && TakeHeldEndOfStream()) NotifyEvent(EC_COMPLETE, S_OK, 0);
  return hr;
}

HRESULT STDMETHODCALLTYPE CStreamWriterFilter::Stop() {
  ForgetEndOfStream();
  return CBaseFilter::Stop();
}

void CStreamWriterFilter::EndOfStreamReached() {
  bool now = false;
  {
    // Run sets the state before it looks for a held end: one of the two
    // sends the event, once.
    CScopedLock hold(&endLock_, true);
    now = State() == State_Running;
    endHeld_ = !now;
  }
  if (now) NotifyEvent(EC_COMPLETE, S_OK, 0);
}

void CStreamWriterFilter::ForgetEndOfStream() {
  CScopedLock hold(&endLock_, true);
  endHeld_ = false;
}

// Reads and clears under one hold of the lock, so a second Run cannot report the same end again.
bool CStreamWriterFilter::TakeHeldEndOfStream() {
  CScopedLock hold(&endLock_, true);
  const bool held = endHeld_;
  endHeld_ = false;
  return held;
}

HRESULT STDMETHODCALLTYPE CStreamWriterFilter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE *) {
  if (!name) return E_POINTER;
  CScopedLock hold(&filterLock_, true);
  if (!IsStopped()) return VFW_E_WRONG_STATE;
  size_t length = std::wcslen(name);
  auto *copy = new (std::nothrow) WCHAR[length + 1];
  // The copy is made before the old name is freed, so running out of memory leaves the earlier
  // target in place.
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, name, (length + 1) * sizeof(WCHAR));
  CScopedLock fileHold(&fileLock_, true);
  delete[] fileName_;
  fileName_ = copy;
  // Even the same name given again makes the next Pause create the file anew.
  ForgetFile();
  return S_OK;
}

HRESULT CStreamWriterFilter::SetOutputFile(HANDLE file) {
  HANDLE copy;
  // The caller still owns its handle and closes it; this copy is the filter's to close.
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return E_INVALIDARG;
  }
  CScopedLock hold(&filterLock_, true);
  if (!IsStopped()) {
    CloseHandle(copy);
    return VFW_E_WRONG_STATE;
  }
  CScopedLock fileHold(&fileLock_, true);
  delete[] fileName_;
  fileName_ = nullptr;
  ForgetFile();
  // Must follow ForgetFile, which would otherwise close the new handle.
  givenFile_ = copy;
  return S_OK;
}

// Leaves writeResult_ alone, so the last file's result can still be asked for until Pause opens
// the next.
void CStreamWriterFilter::ForgetFile() {
  if (givenFile_ != INVALID_HANDLE_VALUE) CloseHandle(givenFile_);
  givenFile_ = INVALID_HANDLE_VALUE;
  file_.Close();
  fileCreated_ = false;
}

HRESULT STDMETHODCALLTYPE CStreamWriterFilter::GetCurFile(LPOLESTR *name, AM_MEDIA_TYPE *type) {
  if (!name) return E_POINTER;
  CScopedLock hold(&fileLock_, true);
  *name = nullptr;
  if (type) {
    std::memset(type, 0, sizeof(*type));
    type->majortype = MEDIATYPE_Stream;
  }
  // A file given as a handle has no name: the caller gets S_FALSE, a null name and a filled-in
  // type.
  if (!fileName_) return S_FALSE;
  size_t bytes = (std::wcslen(fileName_) + 1) * sizeof(WCHAR);
  *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*name) return E_OUTOFMEMORY;
  std::memcpy(*name, fileName_, bytes);
  return S_OK;
}

ULONG STDMETHODCALLTYPE CStreamWriterFilter::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

// Call with fileLock_ held. Later failures do not replace the first, and later successes do not
// clear it.
HRESULT CStreamWriterFilter::Remember(HRESULT hr) {
  if (FAILED(hr) && SUCCEEDED(writeResult_)) writeResult_ = hr;
  return hr;
}

HRESULT CStreamWriterFilter::WriteResult() {
  CScopedLock hold(&fileLock_, true);
  return writeResult_;
}

HRESULT CStreamWriterFilter::WriteSample(bool positioned, uint64_t position, const BYTE *data, uint32_t length) {
  CScopedLock hold(&fileLock_, true);
  uint64_t where = positioned ? position : end_;
  HRESULT hr = Remember(file_.WriteAt(where, data, length));
  // Writing back over earlier bytes must not pull the end in: with end_ at 100, 8 bytes at 4 reach
  // only 12, so end_ stays 100.
  if (SUCCEEDED(hr)) end_ = std::max(end_, where + length);
  return hr;
}

HRESULT CStreamWriterFilter::WriteAtCursor(const void *data, uint32_t length) {
  CScopedLock hold(&fileLock_, true);
  uint64_t where = 0;
  // A move of 0 only asks where the cursor is, which is needed to work out end_ after the write.
  HRESULT hr = file_.Seek(0, STREAM_SEEK_CUR, &where);
  if (SUCCEEDED(hr)) hr = file_.Write(data, length);
  if (SUCCEEDED(hr)) end_ = std::max(end_, where + length);
  return Remember(hr);
}

// Moves the cursor only: end_ stays, and a failure here is not remembered as a write failure.
HRESULT CStreamWriterFilter::Seek(int64_t move, DWORD origin, uint64_t *position) {
  CScopedLock hold(&fileLock_, true);
  return file_.Seek(move, origin, position);
}
