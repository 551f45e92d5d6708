// The values the raw-video tools (flcenc, gifenc) take on their command
// lines, parsed one way for all of them.
#pragma once
#include <cstdint>
#include <string>

// A whole decimal number, nothing after it.
bool ParseWholeNumber(const char *text, long *value);
// WxH, width 1 to 8191 (a row of 32-bit pixels within 32767 bytes), height
// 1 to 65535.
bool ParseFrameSize(const std::string &text, uint16_t *width, uint16_t *height);
// Frames per second, 0.01 to 1000: 25, 29.97 or 30000/1001.
bool ParseFrameRate(const std::string &text, double *rate);
