// How many frames a finished FLC holds, from its header: the export may
// write more than it was given, repeating pictures to keep the file's one
// speed, and a tool says what it wrote.
#pragma once
#include <cstdint>
#include <cstdio>

// The header's frame count (the ring frame not counted); false when the
// file has no FLC header.
bool FlcFrameCount(std::FILE *file, uint32_t *frames);
