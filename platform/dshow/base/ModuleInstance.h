// The module's own handle, recorded when the module is loaded: registration
// writes the module's path from it.
#pragma once

#include "platform/dshow/base/DirectShow.h"

void SetModuleInstance(HINSTANCE instance);
HINSTANCE GetModuleInstance();
