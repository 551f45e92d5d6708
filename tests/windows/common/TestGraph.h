// A graph of the system's filter graph manager for a test, with COM for the
// test's thread: filters added and connected directly, its control, and
// the events it queues.
#pragma once

#include <utility>
#include <vector>

#include "platform/dshow/base/ComPtr.h"

typedef std::vector<std::pair<LONG, LONG_PTR>> GraphEvents;  // code and first parameter

class CTestGraph {
 public:
  CTestGraph();
  ~CTestGraph();
  CTestGraph(const CTestGraph &) = delete;
  CTestGraph &operator=(const CTestGraph &) = delete;

  bool Valid() const { return static_cast<bool>(graph_); }
  HRESULT Add(IBaseFilter *filter, const wchar_t *name);
  HRESULT Connect(IPin *output, IPin *input, const AM_MEDIA_TYPE *type);
  IMediaControl *Control() const { return control_.Get(); }
  // Every event the graph queues within `milliseconds`.
  GraphEvents Events(DWORD milliseconds);
  // Waits up to `milliseconds` for an event of `code`; its first parameter.
  // The events that came before it go to *before, when given.
  bool WaitForEvent(LONG code, DWORD milliseconds, LONG_PTR *param, GraphEvents *before = nullptr);

 private:
  // The next event within *milliseconds, which it reduces by the time
  // spent; false when none came.
  bool NextEvent(DWORD *milliseconds, LONG *code, LONG_PTR *first, LONG_PTR *second);

  HRESULT com_;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaEvent> events_;
};

// Whether an event of that code is among them.
bool HasEvent(const GraphEvents &events, LONG code);
