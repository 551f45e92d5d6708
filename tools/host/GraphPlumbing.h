// What the host's graphs share: failure texts, making the graph, adding,
// finding and connecting filters and pins, and running it.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dshow/base/ComPtr.h"
#include "platform/dshow/base/DirectShow.h"

// "what (0x80070003): the system's text for the code", when it has one.
std::string Failure(const char *what, HRESULT hr);

// Why an AVI's video did not reach a filter that takes 32-bit RGB: the
// system has no decoder for it (the graph then says no more than "out of
// memory", so its text is left out).
std::string VideoConnectionFailure(const char *filter, HRESULT hr);

// The first pin of a filter in a direction.
HRESULT FindPin(IBaseFilter *filter, PIN_DIRECTION direction, IPin **pin);

// The first output pin of `from` straight to the first input pin of `to`.
HRESULT ConnectFilters(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to);

// The system's file source reading `path` and the AVI splitter after it,
// added to the graph and connected; false with a message in *error.
bool OpenAviFile(IGraphBuilder *graph, const std::wstring &path, ComPtr<IBaseFilter> *reader,
                 ComPtr<IBaseFilter> *splitter, std::string *error);

// Connects the first of the splitter's output pins that connects to `input`,
// through whatever converters the graph inserts, trying every pin that is
// not connected yet and does not offer `otherMajor` (a stream whose type
// the splitter does not say is tried for any input). S_OK, the last
// failure, or VFW_E_NOT_FOUND when no pin was tried.
HRESULT ConnectFirstStream(IGraphBuilder *graph, IBaseFilter *splitter, IPin *input, const GUID &otherMajor);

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
// that does not start fails with `startFailure`, and the filters are
// stopped too: the graph may leave the filters it paused before the
// failure paused, and it cannot remove filters that are not stopped.
// False with a message in *error.
bool RunGraph(IGraphBuilder *graph, const std::vector<IBaseFilter *> &filters, const char *startFailure,
              const GraphStep &wait, const GraphStep &stopped, std::string *error);
