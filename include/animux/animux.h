/* Everything a host needs to use the module's three filters: their CLSIDs,
 * interfaces and media subtypes, and the module's version. A host links
 * strmiids, ole32, oleaut32 and uuid (the CMake target animux::animux does).
 *
 *   "Norvane Animated Gif Mux"   CLSID_AnimatedGifMux    pins "XForm In", "XForm Out"
 *   "Norvane GIF Frame Encoder"  CLSID_GifFrameEncoder   pins "XForm In", "XForm Out"
 *   "Norvane QT FLC Export"      CLSID_QuickTimeExport   pins "Video In", "Audio In"
 *
 * The mux writes the GIF's trailer at Stop through IStream on the pin it
 * delivers to; the export sends no EC_COMPLETE and is done once its
 * position is within 1 ms of its duration (README.txt in the release). */
#pragma once

#include "animux/AnimatedGifInterfaces.h"
#include "animux/GifFrameEncoderInterfaces.h"
#include "animux/ProgressPosition.h"
#include "animux/QuickTimeExportInterfaces.h"
#include "animux/TagWriter.h"
#include "animux/Version.h"
