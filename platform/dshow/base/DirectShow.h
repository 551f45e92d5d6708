// The platform headers of our DirectShow base classes: COM, the DirectShow
// interfaces, media types, error codes and event codes.
#pragma once

#include "platform/dshow/MediaTypes.h"

#include <objbase.h>
#include <olectl.h>
