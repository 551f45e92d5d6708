/*
 * Works out which of three reasons to give when a file's video could not be connected. If the
 * source's output pin is already connected, the filter on the other end is asked for its streams;
 * otherwise the source itself is asked, and failing that, registered filters are tried on the pin
 * one by one. Each route fills the same Reading, whose two fields then select the message. Filters
 * put into the graph for a trial are removed again.
 */
#include "tools/host/InputDiagnosis.h"

#include <cstdio>
#include <cstring>

#include "platform/dshow/base/ComPtr.h"
#include "tools/host/GraphPlumbing.h"

namespace {

// What the splitters made of the file.
struct Reading {
  // Can be true while video stays empty: the file was parsed but offered no video type, which gets
  // a message of its own.
  bool read = false;     // some splitter took the file
  std::string video;     // the format of a video stream it offered
};

// "'H264'" for a subtype made from a four-character code, else the GUID.
std::string FormatName(const GUID &subtype) {
  static const unsigned char kFourccTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  char text[48];
  // Such subtypes differ only in Data1, which holds the characters lowest byte first: 0x34363248
  // gives 48 32 36 34, "H264". If any byte falls outside 0x20 to 0x7E, the GUID form below is
  // used.
  if (subtype.Data2 == 0 && subtype.Data3 == 0x0010 && std::memcmp(subtype.Data4, kFourccTail, 8) == 0) {
    char code[5] = {};
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
      code[i] = static_cast<char>((subtype.Data1 >> (8 * i)) & 0xFF);
      printable = printable && code[i] >= 0x20 && code[i] < 0x7F;
    }
    if (printable) {
      std::snprintf(text, sizeof text, "'%s'", code);
      return text;
    }
  }
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-...}", static_cast<unsigned long>(subtype.Data1), subtype.Data2,
                subtype.Data3);
  return text;
}

// Notes in *reading the first video type the filter's outputs offer.
void NoteStreams(IBaseFilter *filter, Reading *reading) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Out()))) return;
  IPin *pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE *type = nullptr;
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
        SUCCEEDED(pin->EnumMediaTypes(types.Out()))) {
      // The loop runs on after a video type is found, as each type handed out is the caller's to
      // free: its format block, its pUnk, then the structure. Only the first video format is kept.
      while (types->Next(1, &type, nullptr) == S_OK && type) {
        if (type->majortype == MEDIATYPE_Video && reading->video.empty()) reading->video = FormatName(type->subtype);
        if (type->pbFormat) CoTaskMemFree(type->pbFormat);
        if (type->pUnk) type->pUnk->Release();
        CoTaskMemFree(type);
      }
    }
    pin->Release();
  }
}

// Connects each registered filter that takes the byte stream of `output`
// straight to it, notes what it offers, and takes it out again.
void TrySplitters(IGraphBuilder *graph, IPin *output, Reading *reading) {
  ComPtr<IEnumMediaTypes> types;
  AM_MEDIA_TYPE *type = nullptr;
  // Used when the pin lists no type: a byte stream of any subtype, as GUID_NULL matches all of
  // them.
  GUID offered[2] = {MEDIATYPE_Stream, GUID_NULL};
  if (SUCCEEDED(output->EnumMediaTypes(types.Out())) && types->Next(1, &type, nullptr) == S_OK && type) {
    offered[0] = type->majortype;
    offered[1] = type->subtype;
    if (type->pbFormat) CoTaskMemFree(type->pbFormat);
    if (type->pUnk) type->pUnk->Release();
    CoTaskMemFree(type);
  }
  ComPtr<IFilterMapper2> mapper;
  ComPtr<IEnumMoniker> found;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              mapper.OutVoid())) ||
      FAILED(mapper->EnumMatchingFilters(found.Out(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, offered, nullptr,
                                         nullptr, FALSE, TRUE, 0, nullptr, nullptr, nullptr))) {
    return;
  }
  IMoniker *moniker = nullptr;
  // The video test comes before Next, so no moniker is fetched that would then go unreleased. A
  // filter that connects but shows no video leaves the search running.
  while (reading->video.empty() && found->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IBaseFilter> splitter;
    ComPtr<IPin> input;
    if (SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, splitter.OutVoid())) &&
        SUCCEEDED(graph->AddFilter(splitter.Get(), L"Splitter on trial"))) {
      // ConnectDirect adds no filters in between, so success means this one took the bytes itself.
      if (SUCCEEDED(FindPin(splitter.Get(), PINDIR_INPUT, input.Out())) &&
          SUCCEEDED(graph->ConnectDirect(output, input.Get(), nullptr))) {
        reading->read = true;
        NoteStreams(splitter.Get(), reading);
        // Disconnect frees only the pin it is given, so both ends need a call before the output
        // can be offered to the next candidate.
        graph->Disconnect(output);
        graph->Disconnect(input.Get());
      }
      graph->RemoveFilter(splitter.Get());
    }
    moniker->Release();
  }
}

}  // namespace

std::string VideoConnectionFailure(IGraphBuilder *graph, IBaseFilter *source, const std::wstring &path,
                                   const char *filter) {
  Reading reading;
  ComPtr<IPin> output;
  if (SUCCEEDED(FindPin(source, PINDIR_OUTPUT, output.Out()))) {
    ComPtr<IPin> peer;
    PIN_INFO info;
    // QueryPinInfo returns pFilter with a reference added, released below once its streams are
    // noted.
    if (SUCCEEDED(output->ConnectedTo(peer.Out())) && SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
      // The file went through a splitter for another stream already.
      reading.read = true;
      NoteStreams(info.pFilter, &reading);
      info.pFilter->Release();
    } else {
      // A source that splits the file itself offers its streams.
      NoteStreams(source, &reading);
      // A plain byte stream gives no video here, so read stays false and the splitters are tried.
      reading.read = reading.read || !reading.video.empty();
      if (!reading.read) TrySplitters(graph, output.Get(), &reading);
    }
  }
  const std::string name = Utf8(path);
  if (!reading.read) {
    return name + " cannot be read as video: no filter of this system reads it (is it a video file, and whole?)";
  }
  if (reading.video.empty()) return name + " has no video stream that this system can decode";
  return "no decoder for the video of " + name + ": its format is " + reading.video +
         ", and no filter of this system turns it into the 32-bit RGB that " + filter + " takes";
}
