// The file a data reference stands for: the path an alias handle of
// QTNewAlias names, or the stream of NewOpenFileDataRef.
#pragma once

#include <cstdio>
#include <string>

#include "platform/quicktime/QuickTime.h"

// False when `alias` is not an alias handle made by QTNewAlias.
bool PathFromAlias(Handle alias, std::string *path);
// False when `dataRef` is not a handle made by NewOpenFileDataRef.
bool FileFromDataRef(Handle dataRef, std::FILE **file);
