/* ITagWriter: the COM interface through which a host attaches descriptive
 * tags (name and value, narrow ANSI texts) to an export. */
#pragma once

#include "animux/Com.h"

ANIMUX_GUID(IID_ITagWriter, 0x8F68C8F6, 0x6BD8, 0x4C60, 0x8F, 0xBF, 0xC8, 0x31, 0x1B, 0xA0, 0x0F, 0x2A);

#undef INTERFACE
#define INTERFACE ITagWriter
DECLARE_INTERFACE_(ITagWriter, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  /* Adds the tag, or replaces the value of the tag of that name. A null or
   * empty name, or a null value, is ignored (S_OK). */
  STDMETHOD(SetTag)(THIS_ const char *name, const char *value) PURE;
  END_INTERFACE
};
#undef INTERFACE
