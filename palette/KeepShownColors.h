// Keeping what is on screen where a new picture is close to it: a pixel
// whose new colour lies within a tolerance of the palette colour it shows
// now keeps that index, so that noise and slight changes cost nothing to
// encode. The comparison is always with the colour on screen, never with
// the previous source picture, so that slow drifts and noise cannot creep
// past the tolerance frame after frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "palette/RgbPalette.h"

// Squared RGB distance of each pixel of a top-down BGRA picture (alpha
// ignored) from palette[shown[i]], clamped to 65535: a tolerance of up to
// 255 levels can be tested against it.
void DistancesToShown(const uint8_t *bgra, size_t rowBytes, int width, int height,
                      const RgbPalette &palette, const uint8_t *shown, uint16_t *distances);

// kept = fresh, except that pixels whose distance is at most tolerance²
// (tolerance in levels, 0 to 255) keep shown where at least minRun of them
// follow one another in a row: a short stretch kept amid changes saves no
// bytes (the change around it is coded anyway) and breaks the runs of the
// new picture, so it takes its new colour. All three pictures are
// width x height, `width` bytes a row.
void KeepShownColors(const uint8_t *fresh, const uint8_t *shown, const uint16_t *distances,
                     int width, int height, int tolerance, int minRun, uint8_t *kept);
