// Median cut for a frame's palette, in linear time a split: a box is cut
// at the weighted median level of its widest channel (the one holding the
// most squared error), found by counting the box's colours into the 256
// levels of that channel rather than by sorting them. A frame's palette is
// chosen afresh every other frame on test patterns, where sorting was a
// sixth of the encoder's time; the clip quantiser's median cut keeps its
// sort, as the exporter's output depends on its exact order.
#pragma once

#include <vector>

#include "palette/ColorHistogram.h"
#include "palette/RgbPalette.h"

// The number of entries filled, at most maxColors (1..256), each the mean
// of its box's colours; as many as there are colours when they fit.
// Reorders colors.
int BinnedMedianCut(std::vector<CColorHistogram::Entry> &colors, int maxColors, RgbPalette *palette);
