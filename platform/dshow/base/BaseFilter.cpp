#include "platform/dshow/base/BaseFilter.h"

#include <cwchar>
#include <new>

#include "platform/dshow/base/BasePin.h"
#include "platform/dshow/base/EnumPins.h"
#include "platform/dshow/base/FilterMapperRegistration.h"
#include "support/ScopedLock.h"

CBaseFilter::CBaseFilter(IUnknown *outer, CCriticalSection *lock, REFCLSID clsid)
    : CUnknown(outer),
      lock_(lock),
      clsid_(clsid),
      state_(State_Stopped),
      start_(0),
      clock_(nullptr),
      graph_(nullptr),
      eventSink_(nullptr),
      name_{} {}

CBaseFilter::~CBaseFilter() {
  if (clock_) clock_->Release();
}

// IBaseFilter derives from IMediaFilter and that from IPersist, so the first three casts follow
// one chain of bases; IAMovieSetup is a separate base with its own pointer, which is why each cast
// is spelled out. IUnknown is left to CUnknown.
HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter *>(this), out);
  if (iid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter *>(this), out);
  if (iid == IID_IPersist) return GetInterface(static_cast<IPersist *>(this), out);
  if (iid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup *>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Stop() {
  CScopedLock hold(lock_, true);
  HRESULT result = S_OK;
  if (state_ != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin *pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      HRESULT hr = pin->Inactive();
      // A failing pin does not end the walk: the others must still be made inactive, and the
      // filter ends stopped either way. With two pins returning E_FAIL and S_OK, the result is
      // E_FAIL and the state is State_Stopped.
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  state_ = State_Stopped;
  return result;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Pause() {
  CScopedLock hold(lock_, true);
  // Coming from running, the pins are already active, so only the state changes and no pin is
  // called.
  if (state_ == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin *pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      HRESULT hr = pin->Active();
      if (FAILED(hr)) return hr;
    }
  }
  state_ = State_Paused;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME start) {
  CScopedLock hold(lock_, true);
  start_ = start;
  if (state_ == State_Stopped) {
    // Pause takes lock_ again while it is held here, so the lock must be one that the same thread
    // can enter twice. It leaves the state paused, so the block below then runs the pins.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (state_ != State_Running) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin *pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      HRESULT hr = pin->Run(start);
      if (FAILED(hr)) return hr;
    }
  }
  state_ = State_Running;
  return S_OK;
}

// The timeout goes unused: the transitions here are finished when their calls return, so there is
// no intermediate state to wait for.
HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD, FILTER_STATE *state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock *clock) {
  CScopedLock hold(lock_, true);
  // The new clock is referenced before the old one is released: when both are the same object, the
  // other order could destroy it in between. Null simply clears the clock.
  if (clock) clock->AddRef();
  if (clock_) clock_->Release();
  clock_ = clock;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock **clock) {
  if (!clock) return E_POINTER;
  CScopedLock hold(lock_, true);
  *clock = clock_;
  // The caller gets a reference of its own to release; without a clock it gets null and still
  // S_OK.
  if (clock_) clock_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins **pins) {
  if (!pins) return E_POINTER;
  *pins = nullptr;
  // The nothrow form turns a lack of memory into an HRESULT instead of an exception thrown across
  // a COM call.
  auto *pinEnum = new (std::nothrow) CEnumPins(this, 0);
  if (!pinEnum) return E_OUTOFMEMORY;
  return GetInterface(static_cast<IEnumPins *>(pinEnum), reinterpret_cast<void **>(pins));
}

HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR id, IPin **pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  CScopedLock hold(lock_, true);
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin *candidate = GetPin(i);
    // A pin's name serves as its id. The comparison is exact, case included, and the lowest index
    // wins if two pins share a name.
    if (candidate && std::wcscmp(candidate->Name(), id) == 0) {
      return GetInterface(static_cast<IPin *>(candidate), reinterpret_cast<void **>(pin));
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO *info) {
  if (!info) return E_POINTER;
  CScopedLock hold(lock_, true);
  // wcsncpy writes no terminator when the source fills the space it is given, so the last element
  // is set by hand.
  std::wcsncpy(info->achName, name_, MAX_FILTER_NAME - 1);
  info->achName[MAX_FILTER_NAME - 1] = L'\0';
  info->pGraph = graph_;
  // The graph pointer handed out carries a reference that the caller must release, although the
  // filter itself holds none.
  if (graph_) graph_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) {
  // Kept without a reference, like the graph itself: the graph outlives
  // its membership.
  IMediaEventSink *sink = nullptr;
  // The graph is queried before the filter lock is taken, so this call into other code runs
  // without it. For a null graph (leaving) sink stays null, and both stored pointers are cleared
  // below.
  if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void **>(&sink)))) {
    sink->Release();
  }
  CScopedLock hold(lock_, true);
  graph_ = graph;
  {
    // Here the sink lock is taken inside the filter lock. NotifyEvent takes the sink lock alone,
    // so the two cannot wait for each other in a circle.
    CScopedLock sinkHold(&sinkLock_, true);
    eventSink_ = sink;
  }
  name_[0] = L'\0';
  if (graph && name) {
    std::wcsncpy(name_, name, MAX_FILTER_NAME - 1);
    name_[MAX_FILTER_NAME - 1] = L'\0';
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR *) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBaseFilter::Register() {
  const AMOVIESETUP_FILTER *setup = GetSetupData();
  // Without setup data there is nothing to register, which S_FALSE reports as a success code
  // rather than an error.
  return setup ? RegisterWithFilterMapper(*setup, true) : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER *setup = GetSetupData();
  return setup ? RegisterWithFilterMapper(*setup, false) : S_FALSE;
}

// Called from any thread (an export's worker, a streaming thread whose
// sample failed) while the graph may be removing the filter: the sink is
// taken under its own lock, never the filter lock, which a host thread may
// hold while it waits for the caller; it is held by a reference for the
// call, made without any lock. The sink's reference count may be the
// graph's: when the host let the graph go during the call, this Release is
// its last, and the graph stops and releases this filter on the caller's
// thread before it returns. Nothing of the filter is touched after it, and
// callers hold the filter (CBlockReference) where they need it afterwards.
HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink *sink;
  {
    CScopedLock hold(&sinkLock_, true);
    sink = eventSink_;
    if (sink) sink->AddRef();
  }
  if (!sink) return E_NOTIMPL;
  // The cast to IBaseFilter must come before the conversion to an integer: with several base
  // classes, the address of the object and that of the interface may differ.
  if (code == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter *>(this));
  const HRESULT hr = sink->Notify(code, param1, param2);
  sink->Release();
  return hr;
}
