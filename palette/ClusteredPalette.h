// The palette of a colour histogram: median cut for a start, then rounds
// of k-means (each colour to its nearest entry, each entry to the mean of
// its colours), which lower the squared error that median cut leaves.
// Up to `maxColors` entries; a histogram of no more colours than that
// gets them exactly.
#pragma once

#include <vector>

#include "palette/ColorHistogram.h"
#include "palette/KMeansRefiner.h"
#include "palette/RgbPalette.h"

struct PaletteOptions {
  int maxColors = 256;
  int rounds = 8;  // k-means rounds at most; they stop early when little improves
  // Of maxColors, the entries a quantiser keeps back for colours that
  // appear only after the palette was chosen.
  int reserved = 8;
};

// The number of entries filled (0 for an empty histogram, or when out of
// memory).
int ClusteredPalette(const std::vector<CColorHistogram::Entry> &histogram,
                     const PaletteOptions &options, RgbPalette *palette);

// CKMeansRefiner's rounds on the calling thread alone.
bool RefineByKMeans(const std::vector<CColorHistogram::Entry> &histogram, int count, int rounds,
                    RgbPalette *palette, KeptColors kept = KeptColors::means);
