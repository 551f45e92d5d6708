/* Everything a host needs to use the module's filters: both filters'
 * CLSIDs, interfaces and media subtypes, and the module's version. */
#pragma once

#include "animux/AnimatedGifInterfaces.h"
#include "animux/GifFrameEncoderInterfaces.h"
#include "animux/ProgressPosition.h"
#include "animux/QuickTimeExportInterfaces.h"
#include "animux/TagWriter.h"
#include "animux/Version.h"
