/* IProgressPosition: how far a filter's stream has come, in seconds. Both
 * filters of the module expose it; hosts poll it while the graph runs. */
#pragma once

#include "animux/Com.h"

ANIMUX_GUID(IID_IProgressPosition, 0x14B1F5FB, 0xE791, 0x4112, 0x8E, 0x92, 0x9C, 0xEE, 0x94, 0x79, 0x80, 0x2C);

#undef INTERFACE
#define INTERFACE IProgressPosition
DECLARE_INTERFACE_(IProgressPosition, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  /* The position reached, in seconds. */
  STDMETHOD(GetPosition)(THIS_ double *seconds) PURE;
  END_INTERFACE
};
#undef INTERFACE
