// IProgressPosition: how far a filter's stream has come, in seconds. Both
// filters of the module expose it; hosts poll it while the graph runs.
#pragma once

#include "platform/win32/Win32.h"

#include <unknwn.h>

inline constexpr IID IID_IProgressPosition = {
    0x14B1F5FB, 0xE791, 0x4112, {0x8E, 0x92, 0x9C, 0xEE, 0x94, 0x79, 0x80, 0x2C}};

struct IProgressPosition : public IUnknown {
  // The position reached, in seconds.
  virtual HRESULT STDMETHODCALLTYPE GetPosition(double *seconds) = 0;
};
