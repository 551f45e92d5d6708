// Why a file's video did not reach a filter once intelligent connect has
// failed: the graph says no more than "cannot connect" (or, under some
// runtimes, "out of memory"), so the system's splitters are asked in turn
// what they make of the file.
#pragma once

#include <string>

#include "platform/dshow/base/DirectShow.h"

// "PATH cannot be read as video: ...", "PATH has no video stream ..." or
// "no decoder for the video of PATH: ..."; `filter` names the input that
// takes 32-bit RGB. The graph's own code is left out: it names the last
// connection tried, not the reason.
std::string VideoConnectionFailure(IGraphBuilder *graph, IBaseFilter *source, const std::wstring &path,
                                   const char *filter);
