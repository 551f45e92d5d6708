/*
 * Shared steps for building and running the host's DirectShow graphs. A job creates the graph,
 * opens its input if that is an AVI file, adds its own filters, connects them and hands over to
 * RunGraph, which starts the graph, lets the job wait and stops it. Filters must be in the graph
 * before their pins are connected. The connection helpers return an HRESULT for the caller to
 * word, while the other steps return false with the message in *error.
 */
#include "tools/host/GraphPlumbing.h"

#include <cstdio>

namespace {

// The major type of the first type a pin offers.
GUID OfferedMajorType(IPin *pin) {
  // Stays GUID_NULL when the pin offers no type. That differs from any real major type, so
  // ConnectFirstStream still tries such a pin.
  GUID major = GUID_NULL;
  ComPtr<IEnumMediaTypes> types;
  AM_MEDIA_TYPE *type = nullptr;
  if (SUCCEEDED(pin->EnumMediaTypes(types.Out())) && types->Next(1, &type, nullptr) == S_OK && type) {
    major = type->majortype;
    // Next hands the type over to the caller, so its format block, its interface reference and the
    // structure itself are each released here.
    if (type->pbFormat) CoTaskMemFree(type->pbFormat);
    if (type->pUnk) type->pUnk->Release();
    CoTaskMemFree(type);
  }
  return major;
}

}  // namespace

// Builds the text from the caller's words, the code and, where the system knows one, its
// explanation: "cannot open the input file" with 0x80070002 gives "cannot open the input file
// (0x80070002): " and the system's sentence, without its final full stop and line break.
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

// Takes the first pin of that direction, whether or not it is already connected. The reference
// from Next passes to the caller, who must release it; pins of the other direction are released
// here.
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

// ConnectDirect inserts no converter between the two pins, so they must agree on a type
// themselves; ConnectFirstStream uses Connect where converters are allowed.
HRESULT ConnectFilters(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to) {
  ComPtr<IPin> out, in;
  HRESULT hr = FindPin(from, PINDIR_OUTPUT, out.Out());
  if (SUCCEEDED(hr)) hr = FindPin(to, PINDIR_INPUT, in.Out());
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
  return hr;
}

bool OpenAviFile(IGraphBuilder *graph, const std::wstring &path, ComPtr<IBaseFilter> *reader,
                 ComPtr<IBaseFilter> *splitter, std::string *error) {
  ComPtr<IFileSourceFilter> source;
  HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reader->OutVoid());
  if (SUCCEEDED(hr)) hr = (*reader)->QueryInterface(IID_IFileSourceFilter, source.OutVoid());
  if (SUCCEEDED(hr)) hr = source->Load(path.c_str(), nullptr);
  if (FAILED(hr)) {
    *error = Failure("cannot open the input file", hr);
    return false;
  }
  hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, splitter->OutVoid());
  if (FAILED(hr)) {
    *error = Failure("cannot create the AVI splitter", hr);
    return false;
  }
  if (!AddFilters(graph, {{reader->Get(), L"Source"}, {splitter->Get(), L"AVI Splitter"}}, error)) return false;
  // The splitter creates its output pins from the file's streams once its input is connected, so
  // this must succeed before ConnectFirstStream looks for them.
  hr = ConnectFilters(graph, reader->Get(), splitter->Get());
  if (FAILED(hr)) {
    *error = Failure("cannot read the input as AVI", hr);
    return false;
  }
  return true;
}

// Tries the splitter's free output pins in order until one connects. Pins whose first type is
// otherMajor are skipped: a caller that wants video passes MEDIATYPE_Audio. VFW_E_NOT_FOUND means
// that no pin qualified; otherwise a failure is that of the last attempt.
HRESULT ConnectFirstStream(IGraphBuilder *graph, IBaseFilter *splitter, IPin *input, const GUID &otherMajor) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = splitter->EnumPins(pins.Out());
  if (FAILED(hr)) return hr;
  HRESULT result = VFW_E_NOT_FOUND;
  IPin *pin = nullptr;
  while (result != S_OK && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    ComPtr<IPin> peer;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
        pin->ConnectedTo(peer.Out()) == VFW_E_NOT_CONNECTED && OfferedMajorType(pin) != otherMajor) {
      result = graph->Connect(pin, input);
      // Connect has other success codes too. They become S_OK because the loop ends on that value
      // alone and would otherwise try a further pin on an input that is already taken.
      if (SUCCEEDED(result)) result = S_OK;
    }
    pin->Release();
  }
  return result;
}

std::string VideoConnectionFailure(const char *filter, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(hr));
  return std::string("no decoder for this video: ") + filter +
         " takes 32-bit RGB, and the system has no filter that turns this video into it (" + code + ")";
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

// Runs the graph through the job's two steps: wait decides when to end, and stopped, which may be
// empty, checks the outcome once the filters have finished.
bool RunGraph(IGraphBuilder *graph, const std::vector<IBaseFilter *> &filters, const char *startFailure,
              const GraphStep &wait, const GraphStep &stopped, std::string *error) {
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  HRESULT hr = graph->QueryInterface(IID_IMediaControl, control.OutVoid());
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEvent, events.OutVoid());
  if (SUCCEEDED(hr)) hr = control->Run();
  if (FAILED(hr)) {
    *error = Failure(startFailure, hr);
    if (control) control->Stop();
    // A failed Run can leave some filters started, so each one is also stopped directly.
    for (IBaseFilter *filter : filters) filter->Stop();
    return false;
  }
  bool ok = wait(events.Get(), error);
  // Stops the graph even when wait failed. The checks of ok below then keep the first failure's
  // message from being overwritten.
  hr = control->Stop();
  if (ok && FAILED(hr)) {
    *error = Failure("cannot stop the graph", hr);
    ok = false;
  }
  if (ok && stopped) ok = stopped(events.Get(), error);
  return ok;
}
