// Registration of the module's table with COM and the filter mapper.
#pragma once

#include "platform/dshow/base/SetupData.h"

// Registers (TRUE) or unregisters (FALSE) every entry of g_Templates.
// Registering writes, entry by entry, the COM server keys under
// HKEY_CLASSES_ROOT\CLSID\{clsid} (the entry's name; InprocServer32 with
// this module's path and ThreadingModel "Both"), then the filter with the
// filter mapper; it stops at the first failure. Unregistering removes the
// filters from the filter mapper, then the CLSID keys with their subkeys.
// A filter or key that is not there counts as removed. S_OK or the first
// failure.
STDAPI AMovieDllRegisterServer2(BOOL doRegister);
