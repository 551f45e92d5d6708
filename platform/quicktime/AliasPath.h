// The file an alias handle of QTNewAlias names, as a narrow path.
#pragma once

#include <string>

#include "platform/quicktime/QuickTime.h"

// False when `alias` is not an alias handle made by QTNewAlias.
bool PathFromAlias(Handle alias, std::string *path);
