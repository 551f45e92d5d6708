// Whether a stream is a terminal (a console on Windows).
#pragma once
#include <cstdio>

bool IsTerminal(std::FILE *stream);
