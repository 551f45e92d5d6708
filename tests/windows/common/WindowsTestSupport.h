// What the Windows tests of both filters share: a filter the test made held
// as IBaseFilter, and where the module is.
#pragma once

#include <string>

#include "platform/dshow/base/ComPtr.h"

// A referenced IBaseFilter of an object the test made with new.
template <class Filter>
void Hold(Filter *filter, ComPtr<IBaseFilter> *out) {
  filter->NonDelegatingQueryInterface(IID_IBaseFilter, out->OutVoid());
}

// animux.ax, built beside the test.
std::wstring ModulePath();
