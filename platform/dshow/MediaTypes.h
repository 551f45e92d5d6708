// The DirectShow media-type seam of the portable code: AM_MEDIA_TYPE, the
// video and audio format blocks and the MEDIATYPE_/MEDIASUBTYPE_/FORMAT_
// GUIDs. The real headers on Windows, our own definitions natively.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <mmreg.h>
#include <dshow.h>
#include <dvdmedia.h>
#else
#include "platform/dshow/native/MediaTypes.h"
#endif
