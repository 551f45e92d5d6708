// The registration data of a filter for the filter mapper: its media types,
// pins and merit, as the class-factory table refers to them.
#pragma once

#include "platform/dshow/base/DirectShow.h"

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
  const CLSID *clsID;
  const WCHAR *strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN *lpPin;
};
