// A list of frame files, one name a line, for runs whose frames would not
// fit on a command line (--frames-from FILE, "-" for standard input).
// Empty lines are skipped and a line's carriage return dropped, so that a
// list written on Windows reads the same.
#pragma once
#include <string>
#include <vector>

// Appends the names to *frames; false with a message when the list cannot
// be read.
bool ReadFrameList(const std::string &path, std::vector<std::string> *frames, std::string *error);
