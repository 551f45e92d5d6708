// A filter: identity, state (stopped, paused, running) with its transitions
// passed to the connected pins, reference clock, pin enumeration, the graph
// it has joined and the events it sends there. Derived filters give the
// pins.
#pragma once

#include <atomic>

#include "platform/dshow/base/SetupData.h"
#include "platform/dshow/base/Unknown.h"
#include "support/CriticalSection.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  // lock: the filter lock, held by state changes and pin connections; owned
  // by the derived filter, which gives the same lock to its pins.
  CBaseFilter(IUnknown *outer, CCriticalSection *lock, REFCLSID clsid);
  ~CBaseFilter() override;

  FORWARD_IUNKNOWN_TO_OWNER
  // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup, IUnknown.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID *clsid) override;

  // IMediaFilter. Stop makes every connected pin inactive; Pause from
  // stopped makes them active; Run from stopped pauses first.
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE *state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **clock) override;

  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **pins) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin **pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *info) override;

  // IAMovieSetup: this filter's setup data with the filter mapper.
  HRESULT STDMETHODCALLTYPE Register() override;
  HRESULT STDMETHODCALLTYPE Unregister() override;

  virtual int GetPinCount() = 0;
  // Pin n (0-based), or null when there is none.
  virtual CBasePin *GetPin(int n) = 0;
  // The filter's registration data, or null.
  virtual const AMOVIESETUP_FILTER *GetSetupData() { return nullptr; }

  // Sends an event to the graph the filter has joined; EC_COMPLETE carries
  // the filter as its second parameter. E_NOTIMPL outside a graph. The
  // filter may be gone when it returns (a graph let go meanwhile tears
  // itself down on this thread).
  HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

  FILTER_STATE State() const { return state_.load(); }
  bool IsStopped() const { return State() == State_Stopped; }
  bool IsActive() const { return State() != State_Stopped; }
  IFilterGraph *Graph() const { return graph_; }
  CCriticalSection *FilterLock() const { return lock_; }

 protected:
  REFERENCE_TIME StreamStart() const { return start_; }

 private:
  CCriticalSection *const lock_;
  const CLSID clsid_;
  // Read by streaming threads without the filter lock.
  std::atomic<FILTER_STATE> state_;
  REFERENCE_TIME start_;
  IReferenceClock *clock_;
  // Not referenced: the graph holds its filters, not the other way round.
  IFilterGraph *graph_;
  // Guards eventSink_ alone, and is held only to read or write it: a thread
  // that holds the filter lock (Stop, waiting for the sample in progress)
  // may be waiting for the very streaming thread that reports an event.
  CCriticalSection sinkLock_;
  IMediaEventSink *eventSink_;
  WCHAR name_[MAX_FILTER_NAME];
};
