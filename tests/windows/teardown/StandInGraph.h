// A filter graph as its filters see it, that a test lets go at a moment of
// its choosing: IFilterGraph and its event sink share one reference count,
// as in the system's graph, and its last Release does what the system's
// graph was seen to do (SystemGraphTeardownTest): on that thread, it stops
// its filters downstream first, then each leaves it, disconnected, and is
// released. Filters are added upstream first. The event sink holds the
// first caller of Notify until the host has let the graph go, so that the
// caller's own Release is the last one.
#pragma once

#include <atomic>
#include <vector>

#include "tests/windows/common/EventSinkGraph.h"

class CStandInGraph : public CEventSinkGraph {
 public:
  // With one reference, the host's.
  CStandInGraph();
  // Only once the teardown has finished.
  ~CStandInGraph() override;
  CStandInGraph(const CStandInGraph &) = delete;
  CStandInGraph &operator=(const CStandInGraph &) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override;
  // The last one tears the graph down; the object stays for the test.
  ULONG STDMETHODCALLTYPE Release() override;

  // Holds the filter and makes it join the graph.
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *filter, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *output, IPin *input, const AM_MEDIA_TYPE *type) override;

  HRESULT STDMETHODCALLTYPE Notify(long code, LONG_PTR first, LONG_PTR second) override;

  // Every filter paused, then run, downstream first.
  HRESULT Run();

  // The host: waits up to `milliseconds` for the first event; its code, its
  // first parameter and the thread that sent it.
  bool WaitForEvent(DWORD milliseconds, LONG *code, LONG_PTR *first, DWORD *thread);
  // The host lets the graph go: its reference, then the caller held in
  // Notify goes on.
  void LetGo();
  // Waits up to `milliseconds` for the teardown to have finished; the
  // thread it ran on.
  bool WaitForTeardown(DWORD milliseconds, DWORD *thread);

 private:
  void TearDown();

  std::atomic<LONG> references_;
  std::vector<IBaseFilter *> filters_;  // upstream first, referenced
  HANDLE notified_;                     // the first event came
  HANDLE letGo_;                        // the host let the graph go
  HANDLE tornDown_;
  std::atomic<bool> firstEvent_;
  LONG code_;
  LONG_PTR first_;
  DWORD notifyingThread_;
  DWORD teardownThread_;
};

// The host's side: waits for the graph's first event (of `code`, with
// `reported`, from another thread), lets the graph go while the sender is
// held in Notify, then waits for the teardown, which runs on the sender's
// thread, and for that thread's end. The sender's thread.
DWORD LetGoWhileHeldInNotify(CStandInGraph *graph, LONG code, HRESULT reported);
