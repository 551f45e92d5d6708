/*
 * Builds DirectShow filter graphs, connects and runs them, and turns failed calls into readable
 * messages. A graph is created first, filters are added to it, and only then are their pins
 * connected, since the graph connects only pins of filters it holds. The length of a video can be
 * asked once its input is connected, and running comes last. Helpers that return an HRESULT leave
 * the wording to the caller, while those that return false have put a text made by Failure in
 * *error. Nothing is kept here between calls: what lasts is held by the graph and the caller's
 * pointers.
 */
#include "tools/host/GraphPlumbing.h"

#include <cstdio>

#include "tools/host/AviStatedLength.h"

namespace {

// The major type of the first type a pin offers.
GUID OfferedMajorType(IPin *pin) {
  // Stays GUID_NULL when the pin lists no type, so ConnectStream still tries such a pin.
  GUID major = GUID_NULL;
  ComPtr<IEnumMediaTypes> types;
  AM_MEDIA_TYPE *type = nullptr;
  if (SUCCEEDED(pin->EnumMediaTypes(types.Out())) && types->Next(1, &type, nullptr) == S_OK && type) {
    major = type->majortype;
    // The enumerator hands over ownership of the type: its format block and its interface go
    // before the structure itself.
    if (type->pbFormat) CoTaskMemFree(type->pbFormat);
    if (type->pUnk) type->pUnk->Release();
    CoTaskMemFree(type);
  }
  return major;
}

// Adds the filter's output pins to *pins, each with a reference.
void OutputPins(IBaseFilter *filter, std::vector<IPin *> *pins) {
  ComPtr<IEnumPins> list;
  if (FAILED(filter->EnumPins(list.Out()))) return;
  IPin *pin = nullptr;
  while (list->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
      // The enumerator's reference moves into the vector, so the caller must release the pin.
      pins->push_back(pin);
    } else {
      pin->Release();
    }
  }
}

}  // namespace

std::string Utf8(const std::wstring &text) {
  // Length -1 counts the terminator too: "abc" gives 4 bytes and a string of 3. A failed
  // conversion gives 0 and ends as an empty string.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string result(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], bytes, nullptr, nullptr);
  return result;
}

std::string Failure(const char *what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(hr));
  std::string text = std::string(what) + " (" + code + ")";
  char *message = nullptr;
  // System texts may hold inserts such as %1, and no arguments are passed for them, hence
  // IGNORE_INSERTS. The system allocates the buffer, which LocalFree returns.
  if (FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<char *>(&message), 0, nullptr) &&
      message) {
    std::string reason = message;
    // System messages end in a full stop and a line break, which would break up the host's
    // one-line message.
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
      // The reference from Next goes to the caller; pins that do not match are released below.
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
  // ConnectDirect puts no filter in between, so the two pins must agree on a type themselves.
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
  return hr;
}

bool AddFileSource(IGraphBuilder *graph, const std::wstring &path, ComPtr<IBaseFilter> *source, std::string *error) {
  HRESULT hr = graph->AddSourceFilter(path.c_str(), L"Source", source->Out());
  if (FAILED(hr)) {
    *error = Failure(("cannot open " + Utf8(path)).c_str(), hr);
    return false;
  }
  return true;
}

HRESULT ConnectStream(IGraphBuilder *graph, IBaseFilter *source, IPin *input, const GUID &otherMajor) {
  std::vector<IPin *> candidates;
  OutputPins(source, &candidates);
  // The count is taken before the loop because OutputPins appends to the same vector: only the
  // source's own pins are followed, one filter deep. With one source pin connected to a splitter
  // of two outputs, the list grows from 1 to 3 and the loop still ends after the first. An index
  // also survives the vector's reallocation.
  for (size_t i = 0, sourcePins = candidates.size(); i < sourcePins; ++i) {
    ComPtr<IPin> peer;
    PIN_INFO info;
    if (SUCCEEDED(candidates[i]->ConnectedTo(peer.Out())) && SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
      OutputPins(info.pFilter, &candidates);
      // QueryPinInfo adds a reference to the filter it names.
      info.pFilter->Release();
    }
  }
  HRESULT result = VFW_E_NOT_FOUND;
  for (IPin *pin : candidates) {
    ComPtr<IPin> peer;
    // After a success the loop goes on only to release the remaining pins.
    if (result != S_OK && pin->ConnectedTo(peer.Out()) == VFW_E_NOT_CONNECTED &&
        OfferedMajorType(pin) != otherMajor) {
      result = graph->Connect(pin, input);
      // Other success codes become S_OK, the one value that stops further attempts.
      if (SUCCEEDED(result)) result = S_OK;
    }
    pin->Release();
  }
  return result;
}

VideoLength LengthOfVideo(IGraphBuilder *graph, IPin *videoInput) {
  VideoLength length;
  AM_MEDIA_TYPE type = {};
  if (SUCCEEDED(videoInput->ConnectionMediaType(&type))) {
    REFERENCE_TIME frame = 0;
    // The size is checked before the cast, as a format block may be shorter than the header its
    // type announces.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
      frame = reinterpret_cast<VIDEOINFOHEADER *>(type.pbFormat)->AvgTimePerFrame;
    } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
      frame = reinterpret_cast<VIDEOINFOHEADER2 *>(type.pbFormat)->AvgTimePerFrame;
    }
    // Times are in units of 100 ns: 400000 gives 0.04 s.
    length.frameSeconds = frame > 0 ? frame * 1e-7 : 0;
    if (type.pbFormat) CoTaskMemFree(type.pbFormat);
    if (type.pUnk) type.pUnk->Release();
  }
  // The graph's length is that of its longest stream; the pin that feeds
  // the video tells that stream's own when the graph cannot.
  ComPtr<IMediaSeeking> seeking;
  LONGLONG duration = 0;
  ComPtr<IPin> upstream;
  // A graph that answers with a duration of 0 counts as not knowing, and the pin upstream is asked
  // instead.
  if ((SUCCEEDED(graph->QueryInterface(IID_IMediaSeeking, seeking.OutVoid())) &&
       SUCCEEDED(seeking->GetDuration(&duration)) && duration > 0) ||
      (SUCCEEDED(videoInput->ConnectedTo(upstream.Out())) &&
       SUCCEEDED(upstream->QueryInterface(IID_IMediaSeeking, seeking.OutVoid())) &&
       SUCCEEDED(seeking->GetDuration(&duration)))) {
    length.seconds = duration > 0 ? duration * 1e-7 : 0;
  }
  return length;
}

bool CreateFilterGraph(ComPtr<IGraphBuilder> *graph, std::string *error) {
  // COM must already be initialised on the calling thread.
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
      // Filters added before the failure stay in the graph.
      return false;
    }
  }
  return true;
}

bool WarnIfEndedShort(const std::wstring &path, double reachedSeconds, const VideoLength &length) {
  // A frame, and the two hundredths a GIF's shortest frame may leave out at
  // the end (the frame encoder drops frames shorter than that).
  const double tolerance = (length.frameSeconds > 0.001 ? length.frameSeconds : 0.001) + 0.02;
  const double stated = AviStatedSeconds(path);
  const double seconds = stated > length.seconds ? stated : length.seconds;
  // An unknown length gives no warning, which also keeps the percentage below from dividing by
  // zero. With frames of 0.04 s the tolerance is 0.06 s: of 10 s, an end at 9.95 passes, while one
  // at 9.5 is reported as 95%.
  if (seconds <= 0 || reachedSeconds + tolerance >= seconds) return false;
  std::fprintf(stderr, "animux: warning: the video of %s ended at %.2f s of its %.2f s (%d%%): the file is cut short or damaged\n",
               Utf8(path).c_str(), reachedSeconds, seconds, static_cast<int>(reachedSeconds * 100 / seconds));
  return true;
}

bool RunGraph(IGraphBuilder *graph, const char *startFailure, const GraphStep &wait, const GraphStep &stopped,
              std::string *error) {
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  HRESULT hr = graph->QueryInterface(IID_IMediaControl, control.OutVoid());
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEvent, events.OutVoid());
  if (SUCCEEDED(hr)) hr = control->Run();
  if (FAILED(hr)) {
    *error = Failure(startFailure, hr);
    // Null when the graph did not give its control interface.
    if (control) control->Stop();
    ComPtr<IEnumFilters> filters;
    IBaseFilter *filter = nullptr;
    if (SUCCEEDED(graph->EnumFilters(filters.Out()))) {
      while (filters->Next(1, &filter, nullptr) == S_OK) {
        filter->Stop();
        filter->Release();
      }
    }
    return false;
  }
  // Called without a check, so `wait` must not be empty, unlike `stopped`.
  bool ok = wait(events.Get(), error);
  // Stops the graph even when `wait` failed; a failure to stop is then not reported, so that the
  // first message stays in *error.
  hr = control->Stop();
  if (ok && FAILED(hr)) {
    *error = Failure("cannot stop the graph", hr);
    ok = false;
  }
  if (ok && stopped) ok = stopped(events.Get(), error);
  return ok;
}
