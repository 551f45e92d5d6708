// What the host's graphs share: failure texts, finding and connecting pins,
// and the progress line on stderr.
#pragma once

#include <string>

#include "platform/dshow/base/ComPtr.h"
#include "platform/dshow/base/DirectShow.h"

// "what (0x80070003): the system's text for the code", when it has one.
std::string Failure(const char *what, HRESULT hr);

// The first pin of a filter in a direction.
HRESULT FindPin(IBaseFilter *filter, PIN_DIRECTION direction, IPin **pin);

// The first output pin of `from` straight to the first input pin of `to`.
HRESULT ConnectFilters(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to);

void ShowProgress(double seconds);
