// The length an AVI file's main header states, for telling a file cut
// short: a splitter reading a cut AVI without its index reports only the
// length of what is left.
#pragma once

#include <string>

// Frames × frame time from the "avih" header, in seconds; 0 when the file
// is no AVI or the header says nothing.
double AviStatedSeconds(const std::wstring &path);
