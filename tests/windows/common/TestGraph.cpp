/*
 * Wraps a filter graph and its event queue, initialising COM before the graph is created and
 * leaving it after the graph is gone. Callers check Valid first, since the other methods use the
 * interfaces unchecked. Events and WaitForEvent both draw on NextEvent, which removes events from
 * the queue, so what one call consumes a later one cannot see.
 */
#include "tests/windows/common/TestGraph.h"

#include <algorithm>

CTestGraph::CTestGraph() : com_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {
  // Evaluation stops at the first failure, so a null graph_ is never queried. Resetting graph_
  // then makes Valid false even if only a later query failed.
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              graph_.OutVoid())) ||
      FAILED(graph_->QueryInterface(IID_IMediaControl, control_.OutVoid())) ||
      FAILED(graph_->QueryInterface(IID_IMediaEvent, events_.OutVoid()))) {
    graph_.Reset();
  }
}

CTestGraph::~CTestGraph() {
  if (control_) control_->Stop();
  // The members would otherwise release their interfaces after this body, when COM is already shut
  // down.
  events_.Reset();
  control_.Reset();
  graph_.Reset();
  if (SUCCEEDED(com_)) CoUninitialize();
}

HRESULT CTestGraph::Add(IBaseFilter *filter, const wchar_t *name) { return graph_->AddFilter(filter, name); }

HRESULT CTestGraph::Connect(IPin *output, IPin *input, const AM_MEDIA_TYPE *type) {
  return graph_->ConnectDirect(output, input, type);
}

GraphEvents CTestGraph::Events(DWORD milliseconds) {
  GraphEvents events;
  LONG code;
  LONG_PTR first, second;
  while (NextEvent(&milliseconds, &code, &first, &second)) {
    events.emplace_back(code, first);
    events_->FreeEventParams(code, first, second);
  }
  return events;
}

bool CTestGraph::WaitForEvent(LONG code, DWORD milliseconds, LONG_PTR *param, GraphEvents *before) {
  LONG found;
  LONG_PTR first, second;
  while (NextEvent(&milliseconds, &found, &first, &second)) {
    events_->FreeEventParams(found, first, second);
    if (found == code) {
      *param = first;
      return true;
    }
    if (before) before->emplace_back(found, first);
  }
  return false;
}

bool CTestGraph::NextEvent(DWORD *milliseconds, LONG *code, LONG_PTR *first, LONG_PTR *second) {
  const ULONGLONG deadline = GetTickCount64() + *milliseconds;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    *milliseconds = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    // Waits in slices of at most 50 ms: 120 ms left means roughly 50, 50 and 20, then a last look
    // with no wait. A zero timeout therefore still finds an event already queued.
    if (events_->GetEvent(code, first, second, static_cast<LONG>(std::min<DWORD>(*milliseconds, 50))) == S_OK) {
      return true;
    }
    if (*milliseconds == 0) return false;
  }
}

bool HasEvent(const GraphEvents &events, LONG code) {
  for (const auto &event : events)
    if (event.first == code) return true;
  return false;
}
