/*
 * Plays the filter graph for a test across two threads, the host's and the one that sends the
 * first event. Notify records that event and blocks its sender; the host reads it through
 * WaitForEvent, then calls LetGo, which drops the host's reference before waking the sender.
 * Whichever thread takes the count to zero runs TearDown. The event's details and the teardown
 * thread's id are plain members, so each is written before its event is set and read only after a
 * wait on that event succeeds.
 */
#include "tests/windows/teardown/StandInGraph.h"

#include "tests/support/ThreadTestHelpers.h"

namespace {

// How long a caller is held in Notify when the host never lets go.
const DWORD kHoldLimit = 30000;
// How long the host waits for each step.
const DWORD kStepLimit = 20000;

// Disconnects both ends of every connected pin of the filter.
void DisconnectPins(IBaseFilter *filter) {
  IEnumPins *pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return;
  IPin *pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    IPin *peer = nullptr;
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      // Disconnect clears one end only, so both are called. When the peer's own filter is handled
      // later, its pin is no longer connected and is passed over.
      peer->Disconnect();
      peer->Release();
      pin->Disconnect();
    }
    pin->Release();
  }
  pins->Release();
}

}  // namespace

// The events are manual-reset: once set they stay set, so a wait that begins late still succeeds.
CStandInGraph::CStandInGraph()
    : references_(1),
      notified_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      letGo_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      tornDown_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      firstEvent_(true),
      code_(0),
      first_(0),
      notifyingThread_(0),
      teardownThread_(0) {}

CStandInGraph::~CStandInGraph() {
  CloseHandle(notified_);
  CloseHandle(letGo_);
  CloseHandle(tornDown_);
}

ULONG STDMETHODCALLTYPE CStandInGraph::AddRef() { return static_cast<ULONG>(++references_); }

ULONG STDMETHODCALLTYPE CStandInGraph::Release() {
  // The decrement's own result is tested, as a second read of the count could show another
  // thread's change.
  const LONG left = --references_;
  if (left == 0) TearDown();
  return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE CStandInGraph::AddFilter(IBaseFilter *filter, LPCWSTR name) {
  if (!filter) return E_POINTER;
  // Joining comes first, so a filter that refuses is neither referenced nor stored, and TearDown
  // never meets it.
  HRESULT hr = filter->JoinFilterGraph(this, name);
  if (FAILED(hr)) return hr;
  filter->AddRef();
  filters_.push_back(filter);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CStandInGraph::ConnectDirect(IPin *output, IPin *input, const AM_MEDIA_TYPE *type) {
  return output->Connect(input, type);
}

HRESULT STDMETHODCALLTYPE CStandInGraph::Notify(long code, LONG_PTR first, LONG_PTR) {
  // The exchange tests and clears in one step: of two threads arriving together, one is held and
  // the other returns at once.
  if (!firstEvent_.exchange(false)) return S_OK;
  code_ = code;
  first_ = first;
  notifyingThread_ = GetCurrentThreadId();
  SetEvent(notified_);
  WaitForSingleObject(letGo_, kHoldLimit);
  return S_OK;
}

HRESULT CStandInGraph::Run() {
  // Going backwards readies the downstream filters before a source starts to push into them.
  for (auto filter = filters_.rbegin(); filter != filters_.rend(); ++filter) {
    HRESULT hr = (*filter)->Pause();
    if (FAILED(hr)) return hr;
  }
  for (auto filter = filters_.rbegin(); filter != filters_.rend(); ++filter) {
    HRESULT hr = (*filter)->Run(0);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

bool CStandInGraph::WaitForEvent(DWORD milliseconds, LONG *code, LONG_PTR *first, DWORD *thread) {
  if (WaitForSingleObject(notified_, milliseconds) != WAIT_OBJECT_0) return false;
  *code = code_;
  *first = first_;
  *thread = notifyingThread_;
  return true;
}

void CStandInGraph::LetGo() {
  // With one reference each for host and sender, the count goes from 2 to 1 here and to 0 in the
  // sender's Release. Waking the sender first could leave the last Release to the host.
  Release();
  SetEvent(letGo_);
}

bool CStandInGraph::WaitForTeardown(DWORD milliseconds, DWORD *thread) {
  if (WaitForSingleObject(tornDown_, milliseconds) != WAIT_OBJECT_0) return false;
  *thread = teardownThread_;
  return true;
}

void CStandInGraph::TearDown() {
  teardownThread_ = GetCurrentThreadId();
  for (auto filter = filters_.rbegin(); filter != filters_.rend(); ++filter) (*filter)->Stop();
  for (auto filter = filters_.rbegin(); filter != filters_.rend(); ++filter) {
    DisconnectPins(*filter);
    (*filter)->JoinFilterGraph(nullptr, nullptr);
    (*filter)->Release();
  }
  filters_.clear();
  // This comes last, since the host may destroy the graph as soon as it wakes.
  SetEvent(tornDown_);
}

DWORD LetGoWhileHeldInNotify(CStandInGraph *graph, LONG code, HRESULT reported) {
  LONG sent = 0;
  LONG_PTR first = 0;
  DWORD sender = 0;
  EndTheRunIfStuck(graph->WaitForEvent(kStepLimit, &sent, &first, &sender), "the graph's event");
  EXPECT_EQ(sent, code);
  EXPECT_EQ(static_cast<HRESULT>(first), reported);
  EXPECT_NE(sender, GetCurrentThreadId()) << "the event came from the host's thread";
  // Opened while the sender is held: its end can be waited for afterwards.
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, sender);
  EXPECT_NE(thread, nullptr);
  graph->LetGo();
  DWORD teardown = 0;
  EndTheRunIfStuck(graph->WaitForTeardown(kStepLimit, &teardown), "the graph's teardown on the sender's thread");
  EXPECT_EQ(teardown, sender) << "the host's Release was the last";
  if (thread) {
    EndTheRunIfStuck(WaitForSingleObject(thread, kStepLimit) == WAIT_OBJECT_0, "the sender's thread to end");
    CloseHandle(thread);
  }
  return sender;
}
