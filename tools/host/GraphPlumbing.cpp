#include "tools/host/GraphPlumbing.h"

#include <cstdio>

std::string Failure(const char *what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(hr));
  std::string text = std::string(what) + " (" + code + ")";
  char *message = nullptr;
  if (FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<char *>(&message), 0, nullptr) &&
      message) {
    std::string reason = message;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
      reason.pop_back();
    }
    if (!reason.empty()) text += ": " + reason;
    LocalFree(message);
  }
  return text;
}

HRESULT FindPin(IBaseFilter *filter, PIN_DIRECTION direction, IPin **pin) {
  *pin = nullptr;
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(pins.Out());
  if (FAILED(hr)) return hr;
  IPin *candidate = nullptr;
  while (pins->Next(1, &candidate, nullptr) == S_OK) {
    PIN_DIRECTION found;
    if (SUCCEEDED(candidate->QueryDirection(&found)) && found == direction) {
      *pin = candidate;
      return S_OK;
    }
    candidate->Release();
  }
  return VFW_E_NOT_FOUND;
}

HRESULT ConnectFilters(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to) {
  ComPtr<IPin> out, in;
  HRESULT hr = FindPin(from, PINDIR_OUTPUT, out.Out());
  if (SUCCEEDED(hr)) hr = FindPin(to, PINDIR_INPUT, in.Out());
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
  return hr;
}

bool CreateFilterGraph(ComPtr<IGraphBuilder> *graph, std::string *error) {
  HRESULT hr =
      CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph->OutVoid());
  if (FAILED(hr)) {
    *error = Failure("cannot create a filter graph", hr);
    return false;
  }
  return true;
}

bool AddFilters(IGraphBuilder *graph, std::initializer_list<NamedFilter> filters, std::string *error) {
  for (const NamedFilter &named : filters) {
    HRESULT hr = graph->AddFilter(named.filter, named.name);
    if (FAILED(hr)) {
      *error = Failure("cannot add the filters to the graph", hr);
      return false;
    }
  }
  return true;
}

bool RunGraph(IGraphBuilder *graph, std::initializer_list<IBaseFilter *> filters, const char *startFailure,
              const GraphStep &wait, const GraphStep &stopped, std::string *error) {
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  HRESULT hr = graph->QueryInterface(IID_IMediaControl, control.OutVoid());
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEvent, events.OutVoid());
  if (SUCCEEDED(hr)) hr = control->Run();
  if (FAILED(hr)) {
    *error = Failure(startFailure, hr);
    if (control) control->Stop();
    for (IBaseFilter *filter : filters) filter->Stop();
    return false;
  }
  bool ok = wait(events.Get(), error);
  hr = control->Stop();
  if (ok && FAILED(hr)) {
    *error = Failure("cannot stop the graph", hr);
    ok = false;
  }
  if (ok && stopped) ok = stopped(events.Get(), error);
  return ok;
}
