#include "gifencoder/GifFrameEncoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "gifencoder/FrameDither.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"
#include "palette/BinnedMedianCut.h"
#include "palette/QualityTolerance.h"

namespace {

constexpr int kLargestSide = 65535;
// Full quality trades some of the palettes' fidelity for bytes (fewer
// entries, the stream's table kept longer): with every change written, its
// files must stay no larger than those of one palette for the clip. Below
// it the tolerance saves the bytes and the palettes go to fidelity: on video
// and screens alike quality 90 keeps more of the picture than 100, in
// somewhat larger files.
bool PalettesTradedForBytes(int quality) { return quality == 100; }
// K-means rounds after median cut. One gives most of the clustering's
// gain (1.3 dB on fractal zooms) for a fifth more time; from quality 85
// three, for test patterns' 0.75 dB more (noisy video 0.5 dB, fractal
// zooms 0.4 dB) at a tenth to a fifth more time and up to 2% more bytes:
// at 90 and 85 that puts test patterns past the most faithful peer file
// measured (48.3 dB in 5.22 MB against 48.07 in 5.74) and noisy video past
// ffmpeg's per-frame palettes.
int RoundsFor(int quality) { return quality >= 85 ? 3 : 1; }
// A later frame's palette holds its changes' colours exactly where 255
// entries do. Past that, traded for bytes, it has 190: the coder's strings
// repeat more over fewer indices. Test patterns take 7% fewer bytes for
// 1.3 dB (past ffmpeg's one palette for the clip: 4.80 MB against 4.86,
// 46.6 dB against 46.2), noisy video 8% for 0.95 dB, fractal zooms 9% for
// 1.5 dB; at 200 test patterns stay larger than that file.
int FrameColorsFor(int quality, size_t changeColors) {
  return PalettesTradedForBytes(quality) && changeColors > 255 ? 190 : 255;
}
// Past this many colours the changes are counted in coarser cells, whose
// middles are off by a level: on noisy video (40,000 colours a frame) that
// cost a tenth of the SSIM at 2^14, as a level off on a channel near 0
// weighs heavily there; exact counts cost no more time.
constexpr size_t kHistogramColors = size_t(1) << 16;
// A changed pixel keeps what is on screen, or repeats the index before,
// when that is no more than this (squared RGB distance) farther from it
// than the new palette's nearest colour: such pixels cost bytes and give
// little visible gain. At twice this, stale noise stays on screen: noisy
// video loses 0.011 SSIM for 6% fewer bytes.
constexpr int kKeepSlack = 24;
// A palette serves a later frame while its mean error over that frame's
// changes stays within this factor of the error it had on its own frame
// (and no colour of a sample of the changes is mapped worse than any was
// then): choosing a palette is
// half of a frame's work, and a zoom or noise keeps most colours (twice
// as fast on them, 0.1 to 0.2 dB less). 1.2 rather than 1.1: a fifth
// fewer instructions on test patterns, an eighth on fractal zooms, for
// 0.15 to 0.3 dB and slightly smaller files.
constexpr double kReuseRatio = 1.2;
// The squared error a byte of a colour table is worth, for keeping the
// stream's palette (whose table a shared-table writer leaves out) instead
// of a frame's own. Traded for bytes, 200: on screen recordings that takes
// a quarter off the bytes of a browser page for 1 dB and 4% off a
// terminal's for 0.35 dB; at 100 the terminal's file stays larger than
// ffmpeg's two-pass one, and 1000 gives the same files as 200. Otherwise
// 50: the browser page gains 0.8 dB for 12% more bytes, video is unchanged.
double ErrorPerTableByteFor(int quality) { return PalettesTradedForBytes(quality) ? 200 : 50; }
constexpr double kTableBytes = 768;

// Placeholder curve until the shared one lands: the squared RGB distance
// within which a colour counts as already shown.
int ToleranceSquared(int quality) {
  const int tolerance = (100 - quality) / 2;
  return tolerance * tolerance;
}

inline uint32_t Pixel(const uint8_t *row, int x) {
  uint32_t color;  // BGRA is 0xAARRGGBB as a little-endian word
  std::memcpy(&color, row + size_t(x) * 4, sizeof color);
  return color & 0xFFFFFFu;
}

// Pixels compared a span at a time.
constexpr int kSpan = 8;
// The nearest-colour cache is readied this many pixels ahead.
constexpr int kLookAhead = 16;
// The palette before is tried on every this many rows of a frame.
constexpr int kSampledRow = 8;
// A frame is mapped in bands of at least this many rows, as many as two a
// thread could take: fixed by the picture alone, so that the file does not
// depend on the machine.
constexpr int kBandRows = 32;
constexpr int kMostBands = CBandWorkers::kMostThreads * 2;

int Bands(int rows) { return std::max(1, std::min(kMostBands, rows / kBandRows)); }

// Still pictures: whole spans of pixels as they were, alpha and all.
inline bool IsStill(const uint8_t *row, const uint8_t *before, int x, int width) {
  return x + kSpan <= width && std::memcmp(row + size_t(x) * 4, before + size_t(x) * 4, kSpan * 4) == 0;
}

// Squared RGB distance of two 0xRRGGBB colours; the top bytes must be 0.
// SSE2 (every build's baseline): the channels widened to 16 bits, one
// multiply-add for all three, about half the scalar instructions on the
// encoder's busiest line.
inline int Distance2(uint32_t a, uint32_t b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a)), zero),
                                  _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(b)), zero));
  const __m128i sums = _mm_madd_epi16(d, d);  // blue² + green², red² + 0
  return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_shuffle_epi32(sums, 1));
}

// A pixel changed when its source moved and what is on screen is not
// within the tolerance (squared) of it.
inline bool Changed(uint32_t color, uint32_t before, uint32_t shown, int tolerance) {
  return color != (before & 0xFFFFFFu) && (tolerance ? Distance2(color, shown) > tolerance : color != shown);
}

// Calls visit(color) for each changed pixel of a row, skipping still spans;
// stops at the first visit that returns false, and says whether none did.
template <typename Visit>
inline bool ForEachChange(const uint8_t *row, const uint8_t *before, const uint32_t *shown, int width, int tolerance,
                          Visit visit) {
  for (int x = 0; x < width; ++x) {
    if (IsStill(row, before, x, width)) {
      x += kSpan - 1;
      continue;
    }
    const uint32_t color = Pixel(row, x);
    if (Changed(color, Pixel(before, x), shown[x], tolerance) && !visit(color)) return false;
  }
  return true;
}

}  // namespace

CGifFrameEncoder::CGifFrameEncoder()
    : histogram(kHistogramColors),
      clustering(CBandWorkers::kMostThreads,
                 [this](int parts, const CKMeansRefiner::PartJob &job) { workers.Run(parts, job); }) {}
CGifFrameEncoder::~CGifFrameEncoder() = default;

void CGifFrameEncoder::SetSettings(const GifFrameSettings &newSettings) {
  settings = newSettings;
  settings.quality = std::min(std::max(settings.quality, 0), 100);
}

GifFrameSettings CGifFrameEncoder::Settings() const { return settings; }

void CGifFrameEncoder::StartStream() {
  RestartPicture();
  frames = 0;
}

void CGifFrameEncoder::RestartPicture() { haveScreen = false; }

uint64_t CGifFrameEncoder::FrameCount() const { return frames; }

bool CGifFrameEncoder::LastFrameWhole() const { return lastWhole; }

bool CGifFrameEncoder::Allocate(int width, int height) {
  const size_t pixels = size_t(width) * size_t(height);
  if (width != screenWidth || height != screenHeight || !screen) {
    screen.reset();
    nextScreen.reset();
    previous.reset();
    nextPrevious.reset();
    indices.reset();
    screenWidth = screenHeight = 0;
    screen.reset(new (std::nothrow) uint32_t[pixels]);
    nextScreen.reset(new (std::nothrow) uint32_t[pixels]);
    previous.reset(new (std::nothrow) uint32_t[pixels]);
    nextPrevious.reset(new (std::nothrow) uint32_t[pixels]);
    indices.reset(new (std::nothrow) uint8_t[pixels]);
    if (!screen || !nextScreen || !previous || !nextPrevious || !indices) return false;
    screenWidth = width;
    screenHeight = height;
  }
  // Here, before any band is mapped: the ditherers are the threads'.
  if (settings.dither != GifDither::none && !dithers) dithers.reset(new (std::nothrow) CFrameDither());
  return settings.dither == GifDither::none || dithers;
}

GifFrameStatus CGifFrameEncoder::EncodeFrame(const uint8_t *topRow, ptrdiff_t rowStride, int width, int height,
                                             CByteSink &sink, uint16_t delayHundredths) {
  const uint64_t framesBefore = frames;
  const bool wholeBefore = lastWhole;
  GifFrameStatus status = MapFrame(topRow, rowStride, width, height, ownFrame, delayHundredths);
  if (status != GifFrameStatus::ok) return status;
  status = coder.Write(ownFrame, workers, sink);
  if (status != GifFrameStatus::ok) {
    // Not written: not counted, and the next frame is whole.
    haveScreen = false;
    frames = framesBefore;
    lastWhole = wholeBefore;
  }
  return status;
}

GifFrameStatus CGifFrameEncoder::MapFrame(const uint8_t *topRow, ptrdiff_t rowStride, int width, int height,
                                          CMappedGifFrame &frame, uint16_t delayHundredths, GifSourceLife life) {
  const ptrdiff_t rowBytes = ptrdiff_t(width) * 4;
  if (!topRow || width < 1 || height < 1 || width > kLargestSide || height > kLargestSide ||
      (rowStride < rowBytes && -rowStride < rowBytes)) {
    KeepPreviousOwn();  // the frame before may be gone once this returns
    return GifFrameStatus::badFrame;
  }
  const bool whole = !haveScreen || width != screenWidth || height != screenHeight;
  haveScreen = false;  // until this frame is written
  if (!Allocate(width, height)) return GifFrameStatus::outOfMemory;
  delay = delayHundredths;
  sourceKept = false;
  sourceStays = life == GifSourceLife::untilNextFrame;
  mapped = &frame;
  GifFrameStatus status = whole ? EncodeWhole(topRow, rowStride) : EncodeChanges(topRow, rowStride);
  if (status != GifFrameStatus::ok) return status;
  if (sourceStays) {
    // The next frame reads this one where it lies.
    previousTop = topRow;
    previousStride = rowStride;
  } else {
    if (!sourceKept) {
      const int n = Bands(height);
      workers.Run(n, [&](int band, int) {
        KeepSource(topRow, rowStride, CBandWorkers::PartStart(height, band, n),
                   CBandWorkers::PartStart(height, band + 1, n));
      });
    }
    previous.swap(nextPrevious);
    previousTop = reinterpret_cast<const uint8_t *>(previous.get());
    previousStride = ptrdiff_t(width) * 4;
  }
  haveScreen = true;
  lastWhole = whole;
  ++frames;
  return GifFrameStatus::ok;
}

bool CGifFrameEncoder::ChoosePalette(ChosenPalette &chosen, int maxColors) {
  current = &chosen;
  std::vector<CColorHistogram::Entry> colors = histogram.Entries();
  chosen.colors = BinnedMedianCut(colors, maxColors, &chosen.rgb);
  if (colors.size() > size_t(chosen.colors) &&
      !clustering.Refine(colors, chosen.colors, RoundsFor(settings.quality), &chosen.rgb, KeptColors::dominant))
    chosen.colors = 0;
  chosen.exact = histogram.Size() <= size_t(chosen.colors);
  chosen.generation = ++palettesChosen;
  for (int i = 0; i < chosen.colors; ++i) {
    const uint8_t *rgb = chosen.rgb.rgb[i];
    chosen.entries[i] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  }
  return chosen.colors > 0 && chosen.nearest.Reset(chosen.rgb, chosen.colors);
}

bool CGifFrameEncoder::CountChanges(const uint8_t *topRow, ptrdiff_t rowStride, int tolerance) {
  const int width = screenWidth;
  histogram.Clear();
  for (int y = 0; y < screenHeight; ++y) {
    const uint8_t *row = topRow + ptrdiff_t(y) * rowStride;
    const uint8_t *before = PreviousRow(y);
    const uint32_t *shown = screen.get() + size_t(y) * size_t(width);
    uint32_t run = 0, last = 0;
    const bool counted = ForEachChange(row, before, shown, width, tolerance, [&](uint32_t color) {
      if (run && color == last) {
        ++run;
        return true;
      }
      if (run && !histogram.AddColor(last, run)) return false;
      last = color;
      run = 1;
      return true;
    });
    if (!counted || (run && !histogram.AddColor(last, run))) return false;
  }
  return true;
}

bool CGifFrameEncoder::PaletteServes(const ChosenPalette &chosen, uint64_t error, uint64_t changed) {
  return double(error) <= chosen.error * kReuseRatio * double(changed);
}

bool CGifFrameEncoder::SharedTableCheaper(const ChosenPalette &chosen, uint64_t frameError, int worst) const {
  return settings.sharedColorTable && &chosen == &streamPalette && worst <= chosen.worst &&
         double(frameError) <= ErrorPerTableByteFor(settings.quality) * kTableBytes;
}

bool CGifFrameEncoder::PaletteLikelyServes(ChosenPalette &chosen, const uint8_t *topRow, ptrdiff_t rowStride,
                                           int tolerance) {
  if (chosen.colors == 256) return false;  // no room for the transparent index
  const int width = screenWidth;
  uint64_t error = 0, changed = 0;
  int worst = 0;
  for (int y = kSampledRow / 2; y < screenHeight; y += kSampledRow) {
    const uint8_t *row = topRow + ptrdiff_t(y) * rowStride;
    const uint8_t *before = PreviousRow(y);
    const uint32_t *shown = screen.get() + size_t(y) * size_t(width);
    ForEachChange(row, before, shown, width, tolerance, [&](uint32_t color) {
      const int pixelError = Distance2(color, chosen.entries[chosen.nearest.Nearest(color)]);
      error += uint64_t(pixelError);
      worst = std::max(worst, pixelError);
      ++changed;
      return true;
    });
  }
  return SharedTableCheaper(chosen, error * kSampledRow, worst) ||
         (PaletteServes(chosen, error, changed) && worst <= chosen.worst);
}

CNearestColorCache *CGifFrameEncoder::CacheFor(int thread) {
  std::unique_ptr<CNearestColorCache> &cache = caches[thread];
  if (!cache) cache.reset(new (std::nothrow) CNearestColorCache());
  if (!cache) return nullptr;
  if (cachedGeneration[thread] != current->generation) {
    cachedGeneration[thread] = 0;
    if (!cache->Reset(current->rgb, current->colors)) return nullptr;
    cachedGeneration[thread] = current->generation;
  }
  return cache.get();
}

void CGifFrameEncoder::KeepPreviousOwn() {
  const uint8_t *own = reinterpret_cast<const uint8_t *>(previous.get());
  if (!haveScreen || previousTop == own) return;
  const size_t rowBytes = size_t(screenWidth) * 4;
  for (int y = 0; y < screenHeight; ++y)
    std::memcpy(previous.get() + size_t(y) * size_t(screenWidth), PreviousRow(y), rowBytes);
  previousTop = own;
  previousStride = ptrdiff_t(rowBytes);
}

void CGifFrameEncoder::KeepSource(const uint8_t *topRow, ptrdiff_t rowStride, int firstRow, int endRow) {
  const size_t width = size_t(screenWidth);
  for (int y = firstRow; y < endRow; ++y)
    std::memcpy(nextPrevious.get() + size_t(y) * width, topRow + ptrdiff_t(y) * rowStride, width * 4);
}

bool CGifFrameEncoder::DitherFor(int thread, CBandDither **dither) {
  *dither = nullptr;
  return settings.dither == GifDither::none ||
         dithers->ForBand(thread, settings.dither, current->entries, current->colors, current->generation,
                          screenWidth, dither);
}

CGifFrameEncoder::Mapping CGifFrameEncoder::MapChanges(const uint8_t *topRow, ptrdiff_t rowStride, int tolerance) {
  const int height = screenHeight;
  const int n = Bands(height);
  BandMapping bands[kMostBands];
  current->entries[current->colors] = 0;  // the transparent index shows nothing new
  workers.Run(n, [&](int band, int thread) {
    CNearestColorCache *nearest = CacheFor(thread);
    CBandDither *dither;
    const int first = CBandWorkers::PartStart(height, band, n), end = CBandWorkers::PartStart(height, band + 1, n);
    bands[band] = nearest && DitherFor(thread, &dither)
                      ? MapBand(topRow, rowStride, tolerance, first, end, *nearest, dither)
                      : BandMapping{0, -1, 0, 0, 0, 0, 0, false};
    if (!sourceStays) KeepSource(topRow, rowStride, first, end);
  });
  sourceKept = !sourceStays;
  Mapping mapping{{0, 0, 0, 0}, 0, 0, 0, true};
  int left = screenWidth, right = -1, top = height, bottom = -1;
  for (int band = 0; band < n; ++band) {
    const BandMapping &b = bands[band];
    mapping.ok = mapping.ok && b.ok;
    mapping.error += b.error;
    mapping.changed += b.changed;
    mapping.worst = std::max(mapping.worst, b.worst);
    if (b.right < 0) continue;
    left = std::min(left, b.left);
    right = std::max(right, b.right);
    top = std::min(top, b.top);
    bottom = std::max(bottom, b.bottom);
  }
  if (right >= 0) mapping.rect = Rect{left, top, right - left + 1, bottom - top + 1};
  return mapping;
}

CGifFrameEncoder::BandMapping CGifFrameEncoder::MapBand(const uint8_t *topRow, ptrdiff_t rowStride, int tolerance,
                                                       int firstRow, int endRow, CNearestColorCache &nearest,
                                                       CBandDither *dither) {
  const int width = screenWidth;
  const ChosenPalette &chosen = *current;
  const uint32_t *const entries = chosen.entries;
  const uint8_t transparent = uint8_t(chosen.colors);
  // A palette that holds every colour shows each exactly.
  const int slack = chosen.exact ? 0 : kKeepSlack;
  int left = width, right = -1, top = endRow, bottom = -1;
  uint64_t error = 0, changed = 0;
  int worst = 0;
  uint32_t lastColor = 0;
  uint8_t lastIndex = 0;
  int lastError = -1;
  // The index written before: repeating it lengthens the LZW strings.
  uint8_t before = transparent;
  uint32_t beforeEntry = 0;
  for (int y = firstRow; y < endRow; ++y) {
    const uint8_t *row = topRow + ptrdiff_t(y) * rowStride;
    const uint8_t *source = PreviousRow(y);
    const uint32_t *shown = screen.get() + size_t(y) * size_t(width);
    uint32_t *next = nextScreen.get() + size_t(y) * size_t(width);
    uint8_t *out = indices.get() + size_t(y) * size_t(width);
    int first = -1, lastChanged = -1;
    if (dither) dither->StartRow(y);
    for (int x = 0; x < width; ++x) {
      if (before == transparent && IsStill(row, source, x, width)) {
        std::memset(out + x, transparent, kSpan);
        std::memcpy(next + x, shown + x, kSpan * sizeof(uint32_t));
        x += kSpan - 1;
        continue;
      }
      const uint32_t color = Pixel(row, x);
      const uint32_t onScreen = shown[x];
      if (x + kLookAhead < width) nearest.Prefetch(Pixel(row, x + kLookAhead));
      uint8_t index = transparent;
      if (Changed(color, Pixel(source, x), onScreen, tolerance)) {
        // Dithered, a changed pixel is decided as its target colour.
        const uint32_t target = dither ? dither->Target(x, color, nearest) : color;
        if (first < 0) first = x;
        lastChanged = x;
        ++changed;
        if (lastError < 0 || target != lastColor) {
          lastColor = target;
          lastIndex = nearest.Nearest(target);
          lastError = Distance2(target, entries[lastIndex]);
        }
        // The palette is judged by what its pick shows of the source.
        const int pixelError = dither ? Distance2(color, entries[lastIndex]) : lastError;
        error += uint64_t(pixelError);
        worst = std::max(worst, pixelError);
        // What is on screen is kept, or the index before repeated, when it
        // is about as close as the nearest entry (the index before is, when
        // it is the nearest).
        const int bound = lastError + slack;
        if (before == lastIndex || (before != transparent && Distance2(target, beforeEntry) <= bound)) {
          index = before;
        } else if (Distance2(target, onScreen) > bound) {
          index = lastIndex;
        }
        if (dither) dither->Shown(x, target, index != transparent ? entries[index] : onScreen);
      } else if (before != transparent && beforeEntry == onScreen) {
        index = before;  // shows what is there already
      }
      if (index != transparent) beforeEntry = entries[index];
      next[x] = index != transparent ? beforeEntry : onScreen;
      before = index;
      out[x] = index;
    }
    if (first >= 0) {
      left = std::min(left, first);
      right = std::max(right, lastChanged);
      top = std::min(top, y);
      bottom = y;
    }
  }
  return BandMapping{left, right, top, bottom, error, changed, worst, true};
}

GifFrameStatus CGifFrameEncoder::EncodeWhole(const uint8_t *topRow, ptrdiff_t rowStride) {
  const int width = screenWidth, height = screenHeight;
  histogram.Clear();
  for (int y = 0; y < height; ++y)
    if (!histogram.Add(topRow + ptrdiff_t(y) * rowStride, 0, width, 1)) return GifFrameStatus::outOfMemory;
  // Unless all 256 entries show the picture exactly, one is left for the
  // later frames' transparent index, so that they can use this palette as
  // it is: its table then equals the stream's.
  ChosenPalette &chosen = streamPalette;
  if (!ChoosePalette(chosen, histogram.Size() == 256 ? 256 : 255)) return GifFrameStatus::outOfMemory;
  uint64_t error = 0;
  int worst = 0;
  CBandDither *dither;
  if (!DitherFor(0, &dither)) return GifFrameStatus::outOfMemory;
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = topRow + ptrdiff_t(y) * rowStride;
    uint32_t *shown = screen.get() + size_t(y) * size_t(width);
    uint8_t *out = indices.get() + size_t(y) * size_t(width);
    if (dither) dither->StartRow(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t color = Pixel(row, x);
      const uint32_t target = dither ? dither->Target(x, color, chosen.nearest) : color;
      const uint8_t index = chosen.nearest.Nearest(target);
      out[x] = index;
      shown[x] = chosen.entries[index];
      if (dither) dither->Shown(x, target, shown[x]);
      const int pixelError = Distance2(color, shown[x]);
      error += uint64_t(pixelError);
      worst = std::max(worst, pixelError);
    }
  }
  chosen.error = double(error) / (double(width) * height);
  chosen.worst = worst;
  return Hand(Rect{0, 0, width, height}, chosen.colors, -1);
}

GifFrameStatus CGifFrameEncoder::EncodeChanges(const uint8_t *topRow, ptrdiff_t rowStride) {
  const int tolerance = ToleranceSquared(settings.quality);
  // A pixel changed when its source moved and what is on screen is no
  // longer within the tolerance of it. The palette before serves again
  // while it maps this frame's changes about as well as it mapped those it
  // was chosen for; a transparent index must fit beside it. Whether it
  // does is told by a sample of the rows before the one pass that maps
  // the frame, and its mean error checked on all the changes after it: a
  // palette is chosen afresh (and the frame mapped again) only when it
  // falls short. The worst colour is judged on the sample alone: one
  // outlier in the rows between failed nine in ten of the checks after the
  // pass on every clip, each a frame mapped twice, for 0.1 to 0.4 dB.
  // With a shared table the stream's palette is tried next: it costs no
  // table.
  bool fresh = !PaletteLikelyServes(*current, topRow, rowStride, tolerance);
  if (fresh && settings.sharedColorTable && current != &streamPalette &&
      PaletteLikelyServes(streamPalette, topRow, rowStride, tolerance)) {
    current = &streamPalette;
    fresh = false;
  }
  Mapping mapping{};
  for (;;) {
    if (fresh && !CountChanges(topRow, rowStride, tolerance)) return GifFrameStatus::outOfMemory;
    if (fresh && histogram.Size() > 0 &&
        !ChoosePalette(framePalette, FrameColorsFor(settings.quality, histogram.Size())))
      return GifFrameStatus::outOfMemory;
    if (histogram.Size() == 0 && fresh) break;  // nothing changed
    mapping = MapChanges(topRow, rowStride, tolerance);
    if (!mapping.ok) return GifFrameStatus::outOfMemory;
    if (fresh || mapping.changed == 0 || SharedTableCheaper(*current, mapping.error, mapping.worst) ||
        PaletteServes(*current, mapping.error, mapping.changed))
      break;
    fresh = true;
  }
  if (mapping.changed == 0) {
    // Nothing to show: one transparent pixel, so that the frame's time
    // still passes.
    indices[0] = 0;
    return Hand(Rect{0, 0, 1, 1}, 1, 0);
  }
  if (fresh) {
    current->error = double(mapping.error) / double(mapping.changed);
    current->worst = mapping.worst;
  }
  screen.swap(nextScreen);
  return Hand(mapping.rect, current->colors + 1, current->colors);
}

GifFrameStatus CGifFrameEncoder::Hand(const Rect &rect, int colors, int transparentIndex) {
  CMappedGifFrame &frame = *mapped;
  // The indices change hands, not bytes: the frame's buffer, free once its
  // file was written, becomes the next frame's.
  const size_t pixels = size_t(screenWidth) * size_t(screenHeight);
  if (frame.capacity < pixels) {
    frame.indices.reset(new (std::nothrow) uint8_t[pixels]);
    frame.capacity = frame.indices ? pixels : 0;
    if (!frame.indices) return GifFrameStatus::outOfMemory;
  }
  frame.indices.swap(indices);
  frame.capacity = pixels;
  frame.offset = size_t(rect.top) * size_t(screenWidth) + size_t(rect.left);
  frame.stride = size_t(screenWidth);
  frame.screenWidth = screenWidth;
  frame.screenHeight = screenHeight;
  frame.left = rect.left;
  frame.top = rect.top;
  frame.width = rect.width;
  frame.height = rect.height;
  frame.colors = colors;
  frame.transparentIndex = transparentIndex;
  frame.palette = current->rgb;
  frame.delayHundredths = delay;
  return GifFrameStatus::ok;
}
