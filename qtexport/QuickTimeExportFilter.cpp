#include "qtexport/QuickTimeExportFilter.h"

#include <cstring>
#include <new>

#include <fcntl.h>
#include <io.h>

#include "qtexport/QuickTimeAudioInputPin.h"
#include "qtexport/QuickTimeVideoInputPin.h"
#include "support/ScopedLock.h"

namespace {

const WCHAR kPassThroughName[] = L"QuickTime Export Pass Through";
const size_t kFileNameSize = CQuickTimeExport2::kFileNameSize;

// How a failed export is reported to the graph: the nearest system error,
// so that a host can show its text.
HRESULT ErrorOfExport(ComponentResult result) {
  switch (result) {
    case fsDataTooBigErr:
      return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    case fnfErr:
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case wrPermErr:
      return E_ACCESSDENIED;
    case opWrErr:
      return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    case dskFulErr:
      return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case memFullErr:
      return E_OUTOFMEMORY;
    case ioErr:
      return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    default:
      // The frames could not be used.
      return E_FAIL;
  }
}

// A duplicate of the file, emptied, as a stream the export writes and
// closes (which closes the duplicate); null when it cannot be made.
std::FILE *EmptiedStreamOn(HANDLE file) {
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  LARGE_INTEGER start = {};
  const int descriptor = SetFilePointerEx(copy, start, nullptr, FILE_BEGIN) && SetEndOfFile(copy)
                             ? _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY)
                             : -1;
  if (descriptor < 0) {
    CloseHandle(copy);
    return nullptr;
  }
  std::FILE *stream = _fdopen(descriptor, "w+b");
  if (!stream) _close(descriptor);
  return stream;
}

}  // namespace

CUnknown *CALLBACK CQuickTimeExportFilter::CreateInstance(IUnknown *outer, HRESULT *result) {
  auto *filter = new (std::nothrow) CQuickTimeExportFilter(outer);
  if (!filter && result) *result = E_OUTOFMEMORY;
  return filter;
}

CQuickTimeExportFilter::CQuickTimeExportFilter(IUnknown *outer)
    : CBaseFilter(outer, &lock_, CLSID_QuickTimeExport),
      tags_(GetOwner()),
      passThru_(nullptr),
      fileName_{},
      givenFile_(nullptr),
      exportFile_(nullptr),
      engine_(nullptr),
      videoPin_(nullptr),
      audioPin_(nullptr),
      fileSink_(this),
      outputFile_(this),
      settings_(this) {}

CQuickTimeExportFilter::~CQuickTimeExportFilter() {
  delete audioPin_;
  delete videoPin_;
  delete engine_.load();  // closes an export still open
  if (std::FILE *file = exportFile_.exchange(nullptr)) std::fclose(file);
  ForgetGivenFile();
  delete passThru_;
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IAudioCodecSettings) {
    EnsurePins();
    if (!audioPin_) return E_OUTOFMEMORY;
    return audioPin_->NonDelegatingQueryInterface(iid, out);
  }
  if (iid == IID_IVideoCodecSettings || iid == IID_IVideoCodecSettingsAlias) {
    EnsurePins();
    if (!videoPin_) return E_OUTOFMEMORY;
    return videoPin_->NonDelegatingQueryInterface(iid, out);
  }
  if (iid == IID_IMediaSeeking || iid == IID_IMediaPosition) return SeekingInterface(iid, out);
  if (iid == IID_IProgressPosition) {
    EnsurePins();
    CQuickTimeInputPin *pin = LeadingPin();
    if (!pin) return E_OUTOFMEMORY;
    return pin->NonDelegatingQueryInterface(iid, out);
  }
  if (iid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter *>(&fileSink_), out);
  if (iid == IID_IQuickTimeExportOutputFile) {
    return GetInterface(static_cast<IQuickTimeExportOutputFile *>(&outputFile_), out);
  }
  if (iid == IID_IQuickTimeExportSettings) {
    return GetInterface(static_cast<IQuickTimeExportSettings *>(&settings_), out);
  }
  if (iid == IID_ITagWriter) return GetInterface(static_cast<ITagWriter *>(&tags_), out);
  return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

CQuickTimeInputPin *CQuickTimeExportFilter::LeadingPin() const {
  if (videoPin_ && videoPin_->IsConnected()) return videoPin_;
  // Also the answer when neither pin is connected; null only if the pins could not be created.
  return audioPin_;
}

HRESULT CQuickTimeExportFilter::SeekingInterface(REFIID iid, void **out) {
  // Held from the test to the assignment, so that two first queries cannot each make a
  // pass-through. EnsurePins takes the same lock again, which relies on it being re-entrant.
  CScopedLock hold(&lock_, true);
  if (!passThru_) {
    EnsurePins();
    CQuickTimeInputPin *pin = LeadingPin();
    if (!pin) return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    auto *passThru = new (std::nothrow) CPosPassThru(kPassThroughName, GetOwner(), &hr, static_cast<IPin *>(pin));
    if (!passThru) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete passThru;
      return hr;
    }
    // Set only after a construction that succeeded, so a failed one is tried again by the next
    // query.
    passThru_ = passThru;
  }
  return passThru_->NonDelegatingQueryInterface(iid, out);
}

CBasePin *CQuickTimeExportFilter::GetPin(int n) {
  EnsurePins();
  if (n == 0) return videoPin_;
  if (n == 1) return audioPin_;
  return nullptr;
}

void CQuickTimeExportFilter::EnsurePins() {
  CScopedLock hold(&lock_, true);
  // videoPin_ stands for both, as CreatePins leaves either two pins or none.
  if (!videoPin_) CreatePins();
}

void CQuickTimeExportFilter::CreatePins() {
  videoPin_ = new (std::nothrow) CQuickTimeVideoInputPin(this, &lock_);
  audioPin_ = new (std::nothrow) CQuickTimeAudioInputPin(this, &lock_);
  // Both or neither, so that a later call tries again.
  if (!videoPin_ || !audioPin_) {
    delete videoPin_;
    delete audioPin_;
    videoPin_ = nullptr;
    audioPin_ = nullptr;
  }
}

CQuickTimeExport2 *CQuickTimeExportFilter::GetEngine() {
  // Once the engine exists no lock is taken. The test is repeated under the lock because another
  // thread may have stored an engine in between.
  CQuickTimeExport2 *engine = engine_.load();
  if (engine) return engine;
  CScopedLock hold(&lock_, true);
  if (!engine_.load()) {
    engine = CreateEngine();
    if (!engine) return nullptr;
    engine->SetOutputType(kFlcFileType);
    engine->SetVideoCodec(0);
    engine->SetAudioCodec(static_cast<OSType>(-1));
    engine->SetExportEndedCallback(&CQuickTimeExportFilter::ExportEnded, this);
    // Published last: a thread that reads engine_ without the lock gets a fully configured engine,
    // with its callback in place before any Open.
    engine_.store(engine);
  }
  return engine_.load();
}

CQuickTimeExport2 *CQuickTimeExportFilter::CreateEngine() { return new (std::nothrow) CQuickTimeExport2(); }

// Sent from the worker as soon as the export ends: a file that cannot be
// written, or one that reached the format's limits, is reported while the
// upstream is still pushing (the pins refuse its samples from now on). An
// export that got no frame wrote no file and failed nothing: a host's
// Pause-to-Stop cue, an export with nothing on Video In. A host woken by the
// event may let the graph go meanwhile: the graph then stops and releases
// this filter here, on the worker, and nothing of it is touched after.
void CQuickTimeExportFilter::ExportEnded(void *filter, ComponentResult result) {
  // This runs on the thread that Close waits for, so it must not wait for anything the caller of
  // Stop holds.
  if (result == noErr || result == eofErr) return;
  static_cast<CQuickTimeExportFilter *>(filter)->NotifyEvent(EC_ERRORABORT, ErrorOfExport(result), 0);
}

bool CQuickTimeExportFilter::StartExport() {
  CQuickTimeExport2 *engine = GetEngine();
  if (!engine) return false;
  CScopedLock hold(&lock_, true);
  EnsurePins();
  if (!engine->SetFileName(fileName_)) return false;
  // A given file is written instead of the name, which is then neither
  // deleted nor opened.
  std::FILE *file = nullptr;
  if (givenFile_ && !(file = EmptiedStreamOn(givenFile_))) return false;
  engine->SetOutputFile(file);
  engine->SetVideoConnected(videoPin_ && videoPin_->IsConnected());
  engine->SetAudioConnected(audioPin_ && audioPin_->IsConnected());
  if (!engine->Open()) {
    if (file) std::fclose(file);
    return false;
  }
  ForgetGivenFile();
  exportFile_.store(file);
  return true;
}

void CQuickTimeExportFilter::StopExport() {
  CQuickTimeExport2 *engine = GetEngine();
  if (!engine) return;
  engine->SetTags(tags_.Tags());
  engine->Close();
  // The export has ended (a Close that another thread makes returns early
  // only on the worker, whose export is over): its file is let go of, so
  // that the host may rename it.
  if (std::FILE *file = exportFile_.exchange(nullptr)) std::fclose(file);
}

void CQuickTimeExportFilter::ForgetGivenFile() {
  if (givenFile_) CloseHandle(givenFile_);
  givenFile_ = nullptr;
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::Pause() {
  CScopedLock hold(&lock_, true);
  // Read before the base changes it. Only a start from stopped opens an export: going back from
  // running to paused keeps the one in progress.
  const FILTER_STATE before = State();
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || before != State_Stopped) return hr;
  if (StartExport()) return hr;
  // Left paused, the next Pause would count as "not from stopped" and
  // run without an export.
  CBaseFilter::Stop();
  // The base's Stop is enough here, since a failed Open leaves the engine closed.
  return E_FAIL;
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::Stop() {
  StopExport();
  return CBaseFilter::Stop();
}

CQuickTimeExportFilter::CFileSink::CFileSink(CQuickTimeExportFilter *filter)
    : CNestedInterface<IFileSinkFilter>(filter->GetOwner()), filter_(filter) {}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::CFileSink::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE *) {
  if (!name) return E_POINTER;
  char converted[kFileNameSize];
  // A replaced character would name another file, and so would a best-fit
  // one (U+FF0F and U+FF3C become '/' and '\' in code page 1252): both are
  // refused. (A UTF-8 code page replaces nothing and takes neither flag.)
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL lossy = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, name, -1, converted,
                                        static_cast<int>(kFileNameSize), nullptr, utf8 ? nullptr : &lossy);
  if (bytes == 0) {
    DWORD error = GetLastError();
    return HRESULT_FROM_WIN32(error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : error);
  }
  if (lossy) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
  CScopedLock hold(&filter_->lock_, true);
  std::memcpy(filter_->fileName_, converted, static_cast<size_t>(bytes));
  filter_->ForgetGivenFile();
  return S_OK;
}

CQuickTimeExportFilter::COutputFile::COutputFile(CQuickTimeExportFilter *filter)
    : CNestedInterface<IQuickTimeExportOutputFile>(filter->GetOwner()), filter_(filter) {}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::COutputFile::SetOutputFile(HANDLE file) {
  HANDLE copy = nullptr;
  if (file) {
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
        !DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      return E_INVALIDARG;
    }
  }
  CScopedLock hold(&filter_->lock_, true);
  filter_->ForgetGivenFile();
  filter_->givenFile_ = copy;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::CFileSink::GetCurFile(LPOLESTR *name, AM_MEDIA_TYPE *type) {
  // The name comes back in a buffer from CoTaskMemAlloc, which the caller frees with
  // CoTaskMemFree.
  if (!name) return E_POINTER;
  *name = static_cast<LPOLESTR>(CoTaskMemAlloc(kFileNameSize * sizeof(WCHAR)));
  if (!*name) return E_OUTOFMEMORY;
  {
    CScopedLock hold(&filter_->lock_, true);
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, filter_->fileName_, -1, *name,
                            static_cast<int>(kFileNameSize)) == 0) {
      (*name)[0] = L'\0';
    }
  }
  if (type) std::memset(type, 0, sizeof(*type));
  return S_OK;
}

CQuickTimeExportFilter::CExportSettings::CExportSettings(CQuickTimeExportFilter *filter)
    : CNestedInterface<IQuickTimeExportSettings>(filter->GetOwner()), filter_(filter) {}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::CExportSettings::SetQuality(LONG percent) {
  // WithEngine creates the engine if needed, so a value set before the first Pause is kept. During
  // an export it reaches the source with the next SetVideoFormat.
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { engine.SetQuality(percent); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::CExportSettings::GetQuality(BYTE *percent) {
  // Tested before WithEngine, so a call without a result pointer does not create the engine.
  if (!percent) return E_POINTER;
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { *percent = engine.GetQuality(); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::CExportSettings::SetVideoDataRate(LONG bitsPerSecond) {
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { engine.SetVideoDataRate(bitsPerSecond); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::CExportSettings::GetVideoDataRate(LONG *bitsPerSecond) {
  if (!bitsPerSecond) return E_POINTER;
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { *bitsPerSecond = engine.GetVideoDataRate(); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::CExportSettings::SetAudioDataRate(LONG bitsPerSecond) {
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { engine.SetAudioDataRate(bitsPerSecond); });
}

HRESULT STDMETHODCALLTYPE CQuickTimeExportFilter::CExportSettings::GetAudioDataRate(LONG *bitsPerSecond) {
  if (!bitsPerSecond) return E_POINTER;
  // Gives back the rate last requested, not one measured from the export.
  return filter_->WithEngine([&](CQuickTimeExport2 &engine) { *bitsPerSecond = engine.GetAudioDataRate(); });
}
