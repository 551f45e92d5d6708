// What a filter sees of a graph, for a test graph of its own: IFilterGraph
// and IMediaEventSink on one object, every graph method not implemented.
// A derived graph gives the reference count, the events, and whatever
// graph methods it needs.
#pragma once

#include "platform/dshow/base/DirectShow.h"

class CEventSinkGraph : public IFilterGraph, public IMediaEventSink {
 public:
  virtual ~CEventSinkGraph() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IFilterGraph) {
      *out = static_cast<IFilterGraph *>(this);
    } else if (iid == IID_IMediaEventSink) {
      *out = static_cast<IMediaEventSink *>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    static_cast<IFilterGraph *>(this)->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *, IPin *, const AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reconnect(IPin *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Disconnect(IPin *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
};
