// One filter's registration data with the filter mapper.
#pragma once

#include "platform/dshow/base/SetupData.h"

// One filter with IFilterMapper2 (in the DirectShow filters category), or
// with IFilterMapper when the former cannot be created. The mapper's
// file-not-found result counts as success.
HRESULT RegisterWithFilterMapper(const AMOVIESETUP_FILTER &setup, bool doRegister);
