// What the host's graphs share: failure texts, making the graph, adding,
// finding and connecting filters and pins, and running it.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dshow/base/ComPtr.h"
#include "platform/dshow/base/DirectShow.h"

// A file name as the host's messages show it (UTF-8).
std::string Utf8(const std::wstring &text);

// "what (0x80070003): the system's text for the code", when it has one.
std::string Failure(const char *what, HRESULT hr);

// The first pin of a filter in a direction.
HRESULT FindPin(IBaseFilter *filter, PIN_DIRECTION direction, IPin **pin);

// The first output pin of `from` straight to the first input pin of `to`.
HRESULT ConnectFilters(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to);

// The source filter the system picks for the file (by its name and first
// bytes), added to the graph; false with a message naming the file.
bool AddFileSource(IGraphBuilder *graph, const std::wstring &path, ComPtr<IBaseFilter> *source, std::string *error);

// Connects a stream of the file to `input` with intelligent connect, so
// that the graph inserts the splitter, decoder and converters it needs.
// Tried in turn: the source's free outputs, then those of the filters
// right after it (the splitter an earlier stream went through), each
// unless it offers `otherMajor`. S_OK, the last failure, or
// VFW_E_NOT_FOUND when no pin was tried.
HRESULT ConnectStream(IGraphBuilder *graph, IBaseFilter *source, IPin *input, const GUID &otherMajor);

// The length of the video that reaches the connected `videoInput` and the
// time of one of its frames, in seconds; 0 when not known.
struct VideoLength {
  double seconds = 0;
  double frameSeconds = 0;
};
VideoLength LengthOfVideo(IGraphBuilder *graph, IPin *videoInput);

// Whether the stream ended more than a frame short of the length (or of
// the length an AVI's header states), said on stderr with where it ended.
bool WarnIfEndedShort(const std::wstring &path, double reachedSeconds, const VideoLength &length);

// The system's filter graph manager; false with a message in *error.
bool CreateFilterGraph(ComPtr<IGraphBuilder> *graph, std::string *error);

struct NamedFilter {
  IBaseFilter *filter;
  const wchar_t *name;
};

// Adds the filters under their names; false with a message in *error.
bool AddFilters(IGraphBuilder *graph, std::initializer_list<NamedFilter> filters, std::string *error);

// A job's step with the graph's events; false with a message in *error.
using GraphStep = std::function<bool(IMediaEvent *events, std::string *error)>;

// Runs the graph, calls `wait` while it runs, stops it, and then calls
// `stopped` (when given) for what the job reports only at Stop. A graph
// that does not start fails with `startFailure`, and its filters are
// stopped too: the graph may leave the filters it paused before the
// failure paused, and it cannot remove filters that are not stopped.
// False with a message in *error.
bool RunGraph(IGraphBuilder *graph, const char *startFailure, const GraphStep &wait, const GraphStep &stopped,
              std::string *error);
