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
// Just below full quality, undithered, a later frame also refines: it
// takes the still pixels that the screen shows worst along with its
// changes, and its palette is chosen for both, so that a still picture
// held by the first frame's 255 colours comes close to exact over the
// frames after it (a browser page from 54.6 to 60.1 dB for 7% more bytes,
// a terminal from 56.6 to 58.3 for 1%). Dithered, a still area keeps its
// pattern.
bool Refines(const GifFrameSettings &settings) {
  return settings.quality >= 85 && settings.quality < 100 && settings.dither == GifDither::none;
}
// A refining frame chooses a palette of its own, half a frame's work: so
// one frame in this many refines, the pixels waiting meanwhile, and only
// where their squared error adds up to this (a few stray pixels are not
// worth a palette; at 10000 the terminal kept 0.4 dB less for 0.7% fewer
// bytes). Refining every frame made fractal zooms, whose slow parts hold
// for a while, two to three times slower; one frame in four costs them a
// quarter more time, screen recordings a sixth to a third.
constexpr uint64_t kRefinePeriod = 4;
constexpr uint64_t kRefineWorth = 2500;
// A pixel is refined once the sources of its block have held for this
// many frames: a still page, not a slow part of video, which its next move
// undoes. From one frame to four, browser pages took 14% fewer bytes for
// 1 dB.
constexpr int kSettledFrames = 4;
// At most this share of the picture's pixels a frame, the worst first,
// none closer than this grade (squared distance 2).
constexpr uint64_t kRefinedShare = 16;
constexpr int kRefineFloor = 2;

// The squared RGB distance within which a colour counts as already shown:
// half a level for each point below 100. The GIF qualities were measured
// against the GIF peers on this curve (quality 78 is what gives a smaller,
// closer file than the most compact peer's on noisy video); the FLC
// exporter's own curve (palette/QualityTolerance.h) rises faster.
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

// A bit for each of 4 pixels (the lowest the first) whose colour, alpha
// aside, is the same in both: BGRA pixels, or 0xRRGGBB words.
inline int SameColors4(const void *a, const void *b) {
  const __m128i rgb = _mm_set1_epi32(0xFFFFFF);
  const __m128i x = _mm_and_si128(_mm_loadu_si128(static_cast<const __m128i *>(a)), rgb);
  const __m128i y = _mm_and_si128(_mm_loadu_si128(static_cast<const __m128i *>(b)), rgb);
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, y)));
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
    if (!screen || !nextScreen || !previous || !nextPrevious || !indices || !shownError.Allocate(width, height))
      return false;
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

bool CGifFrameEncoder::CountRefinements(const uint8_t *topRow, ptrdiff_t rowStride) {
  const int width = screenWidth;
  for (int y = 0; y < screenHeight; ++y) {
    const uint8_t *row = topRow + ptrdiff_t(y) * rowStride;
    const uint8_t *grades = shownError.Grades(y);
    for (int x = 0; x < width; ++x)
      if (grades[x] >= refineFrom && !histogram.AddColor(Pixel(row, x), 1)) return false;
  }
  return true;
}

int CGifFrameEncoder::RefineFrom(const uint8_t *topRow, ptrdiff_t rowStride) {
  if (!Refines(settings)) {
    shownError.kept = false;
    return 0;
  }
  const uint8_t frame = uint8_t(frames);
  if (!shownError.kept) {
    // Not kept over the frames before (another quality, or dithered).
    shownError.MoveAll(frame);
    shownError.kept = true;
  }
  if (frames % kRefinePeriod) return 0;
  // The still pixels of settled blocks graded, the others 0.
  const int width = screenWidth;
  uint64_t counts[CShownError::kGrades] = {};
  for (int y = 0; y < screenHeight; ++y) {
    const uint8_t *row = topRow + ptrdiff_t(y) * rowStride;
    const uint8_t *before = PreviousRow(y);
    const uint32_t *shown = screen.get() + size_t(y) * size_t(width);
    const uint8_t *moves = shownError.Moves(y);
    uint8_t *grades = shownError.Grades(y);
    for (int x = 0; x < width; x += CShownError::kBlock) {
      const int end = std::min(width, x + CShownError::kBlock);
      // The pixels to grade: still, and not shown exactly (on a page most
      // are).
      int graded = uint8_t(frame - moves[x / CShownError::kBlock]) >= kSettledFrames ? 0xFF : 0;
      if (graded && end - x == CShownError::kBlock) {
        const uint8_t *pixels = row + size_t(x) * 4;
        const uint8_t *sources = before + size_t(x) * 4;
        const int still = SameColors4(pixels, sources) | SameColors4(pixels + 16, sources + 16) << 4;
        const int exact = SameColors4(pixels, shown + x) | SameColors4(pixels + 16, shown + x + 4) << 4;
        graded = still & ~exact;
      }
      if (!graded) {
        std::memset(grades + x, 0, size_t(end - x));
        counts[0] += uint64_t(end - x);
        continue;
      }
      for (int i = x; i < end; ++i) {
        const uint32_t color = Pixel(row, i);
        const uint8_t grade = graded >> (i - x) & 1 && color == Pixel(before, i)
                                  ? CShownError::Grade(Distance2(color, shown[i]))
                                  : 0;
        grades[i] = grade;
        ++counts[grade];
      }
    }
  }
  const int from =
      CShownError::Threshold(counts, uint64_t(width) * uint64_t(screenHeight) / kRefinedShare, kRefineFloor);
  return from && CShownError::LeastError(counts, from) >= kRefineWorth ? from : 0;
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
  // The caller's thread asks the palette's own cache (its slots hold the
  // sample check's colours); the others follow it, sharing its index.
  if (thread == 0) return &current->nearest;
  std::unique_ptr<CNearestColorCache> &cache = caches[thread];
  if (!cache) cache.reset(new (std::nothrow) CNearestColorCache());
  if (!cache) return nullptr;
  if (cachedGeneration[thread] != current->generation) {
    cachedGeneration[thread] = 0;
    if (!cache->Follow(current->nearest)) return nullptr;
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
                      ? (shownError.kept ? MapBand<true>(topRow, rowStride, tolerance, first, end, *nearest, dither)
                                         : MapBand<false>(topRow, rowStride, tolerance, first, end, *nearest, dither))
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

template <bool grading>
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
  // Copies: the index stores may alias any member, which would be read
  // again for every pixel.
  const uint8_t stamp = uint8_t(frames);
  const int refining = grading ? refineFrom : 0;
  for (int y = firstRow; y < endRow; ++y) {
    const uint8_t *row = topRow + ptrdiff_t(y) * rowStride;
    const uint8_t *source = PreviousRow(y);
    const uint32_t *shown = screen.get() + size_t(y) * size_t(width);
    uint32_t *next = nextScreen.get() + size_t(y) * size_t(width);
    uint8_t *out = indices.get() + size_t(y) * size_t(width);
    const uint8_t *grades = grading ? shownError.Grades(y) : nullptr;
    uint8_t *moves = grading ? shownError.Moves(y) : nullptr;
    int first = -1, lastChanged = -1;
    if (dither) dither->StartRow(y);
    for (int x = 0; x < width; ++x) {
      if (before == transparent && IsStill(row, source, x, width) &&
          !(refining && CShownError::AnyReaches(grades + x, refining))) {
        std::memset(out + x, transparent, kSpan);
        std::memcpy(next + x, shown + x, kSpan * sizeof(uint32_t));
        x += kSpan - 1;
        continue;
      }
      const uint32_t color = Pixel(row, x);
      const uint32_t onScreen = shown[x];
      if (x + kLookAhead < width) nearest.Prefetch(Pixel(row, x + kLookAhead));
      uint8_t index = transparent;
      const bool changes = Changed(color, Pixel(source, x), onScreen, tolerance);
      // Graded pixels are still.
      const bool refines = grading && !changes && refining && grades[x] >= refining;
      if (changes || refines) {
        // Dithered, a changed pixel is decided as its target colour.
        const uint32_t target = dither ? dither->Target(x, color, nearest) : color;
        if (lastError < 0 || target != lastColor) {
          lastColor = target;
          lastIndex = nearest.Nearest(target);
          lastError = Distance2(target, entries[lastIndex]);
        }
        // The palette is judged by what its pick shows of the changes'
        // sources (refined pixels are the ones earlier palettes served
        // worst: counted, they would fail the next frame's palette check).
        if (changes) {
          const int pixelError = dither ? Distance2(color, entries[lastIndex]) : lastError;
          ++changed;
          error += uint64_t(pixelError);
          worst = std::max(worst, pixelError);
        }
        // What is on screen is kept, or the index before repeated, when it
        // is about as close as the nearest entry (the index before is, when
        // it is the nearest).
        // A refined pixel changes only for a colour closer than the one
        // shown.
        const int bound = lastError + (refines ? 0 : slack);
        if (refines && Distance2(target, onScreen) <= lastError) {
          // nothing closer
        } else if (before == lastIndex || (before != transparent && Distance2(target, beforeEntry) <= bound)) {
          index = before;
        } else if (Distance2(target, onScreen) > bound) {
          index = lastIndex;
        }
        if (dither) dither->Shown(x, target, index != transparent ? entries[index] : onScreen);
        if (changes || index != transparent) {
          if (first < 0) first = x;
          lastChanged = x;
        }
      } else if (before != transparent && beforeEntry == onScreen) {
        index = before;  // shows what is there already
      }
      if (index != transparent) beforeEntry = entries[index];
      next[x] = index != transparent ? beforeEntry : onScreen;
      if (grading && color != Pixel(source, x)) moves[x / CShownError::kBlock] = stamp;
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
  shownError.kept = Refines(settings);
  if (shownError.kept) shownError.MoveAll(uint8_t(frames));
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
  // A frame that refines chooses a palette of its own: the ones before
  // are what left those pixels poorly shown.
  refineFrom = RefineFrom(topRow, rowStride);
  bool fresh = refineFrom || !PaletteLikelyServes(*current, topRow, rowStride, tolerance);
  if (fresh && !refineFrom && settings.sharedColorTable && current != &streamPalette &&
      PaletteLikelyServes(streamPalette, topRow, rowStride, tolerance)) {
    current = &streamPalette;
    fresh = false;
  }
  Mapping mapping{};
  for (;;) {
    if (fresh && !CountChanges(topRow, rowStride, tolerance)) return GifFrameStatus::outOfMemory;
    if (fresh && refineFrom && !CountRefinements(topRow, rowStride)) return GifFrameStatus::outOfMemory;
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
  if (mapping.rect.width == 0) {
    // Nothing to show: one transparent pixel, so that the frame's time
    // still passes.
    indices[0] = 0;
    return Hand(Rect{0, 0, 1, 1}, 1, 0);
  }
  if (fresh) {
    current->error = mapping.changed ? double(mapping.error) / double(mapping.changed) : 0;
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
