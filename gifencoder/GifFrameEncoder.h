// Turns 32-bit BGRA video frames into single-image GIF89a files, one file
// per frame, each carrying its own palette (chosen afresh whenever the one
// before no longer maps the changes about as well; with a shared table the
// first frame's while it serves), for the animated GIF mux to join. A frame
// is mapped and LZW-coded in bands on up to CBandWorkers::kMostThreads
// threads, the bands fixed by the picture, so that the files do not depend
// on the machine. The first frame of a stream is the whole picture; a later frame
// holds only what changed since the picture the viewer sees (just below
// full quality, also still pixels that picture shows poorly): its image is
// cropped to the changed rectangle, pixels that already show their colour
// (or, below quality 100, a colour within a tolerance of it) are the
// transparent index, and its disposal is "do not dispose". Every file
// carries a graphic control extension; the mux rewrites its delay and keeps
// its other fields and the image's position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gifencoder/BandWorkers.h"
#include "gifencoder/GifFrameStatus.h"
#include "gifencoder/GifImageCoder.h"
#include "gifencoder/MappedGifFrame.h"
#include "gifmux/GifFile.h"
#include "palette/ColorHistogram.h"
#include "palette/KMeansRefiner.h"
#include "gifencoder/NearestColorCache.h"
#include "gifencoder/ShownError.h"
#include "palette/RgbPalette.h"
#include "support/ByteBuffer.h"
#include "support/ByteSink.h"

class CBandDither;
class CFrameDither;

// How a colour that falls between palette entries is shown.
enum class GifDither {
  none,      // the nearest entry
  ordered,   // a fixed threshold pattern, the same for every frame
  diffusion  // the error spread to the pixels after it
};

// How long a frame handed to the encoder stays readable where it lies, as
// it was.
enum class GifSourceLife {
  call,           // until the call returns: the encoder keeps a copy for the next frame
  untilNextFrame  // until the encoder's next MapFrame or EncodeFrame returns (or it is destroyed): the next
                  // frame reads it there, with no copy
};

struct GifFrameSettings {
  // Percent, 0 to 100 (values outside are held to it). 100 writes every
  // change, its palettes trading some fidelity for bytes; just below, the
  // palettes keep more of the picture and later frames also redraw the
  // still pixels shown worst (files some 5-19% larger), and lower values
  // leave colours close to what is on screen alone, which makes noisy
  // video much smaller.
  int quality = 100;
  // The files go to a writer that leaves out a later frame's colour table
  // when it equals the first frame's (CAnimatedGifWriter's shared table):
  // a later frame then uses the first frame's palette while it serves, as
  // that table costs nothing.
  bool sharedColorTable = false;
  // Off by default. Either form leaves a still area's pixels as they were,
  // so that it does not flicker from frame to frame.
  GifDither dither = GifDither::none;
};

class CGifFrameEncoder {
 public:
  CGifFrameEncoder();
  virtual ~CGifFrameEncoder();
  CGifFrameEncoder(const CGifFrameEncoder &) = delete;
  CGifFrameEncoder &operator=(const CGifFrameEncoder &) = delete;

  // Read by every frame from the next one on.
  void SetSettings(const GifFrameSettings &settings);
  GifFrameSettings Settings() const;

  // Forgets the picture on screen: the next frame is written whole, as the
  // first frame of a new animated stream.
  void StartStream();
  // The next frame is written whole, within the same stream: after a gap
  // in the frames (a seek), where a frame should not depend on the ones
  // before it.
  void RestartPicture();

  // Encodes one frame into one complete GIF file, written to the sink.
  // topRow points at the frame's top row of width x height BGRA pixels
  // (alpha ignored); rowStride is the distance in bytes from one row to
  // the row below it, negative for a bottom-up frame whose top row comes
  // last in memory. A frame of another size than the one before starts a
  // new picture, written whole. delayHundredths fills the graphic control
  // extension's delay field. After a failure the next frame is written
  // whole.
  GifFrameStatus EncodeFrame(const uint8_t *topRow, ptrdiff_t rowStride, int width, int height,
                             CByteSink &sink, uint16_t delayHundredths = 0);

  // EncodeFrame's first half: the frame decided and mapped into mapped
  // (whose buffers it takes over and reuses), for a CGifImageCoder to write,
  // which may run while the next frame is mapped (coding is a third of a
  // frame's work). A failure to write it is the caller's to answer with
  // RestartPicture(), so that the next frame is written whole. A caller
  // that keeps each frame as it is until the next one is mapped (a file's
  // frames mapped where they lie) says so with life: copying a frame for
  // the next one to compare against was a fifth of the band threads' time.
  GifFrameStatus MapFrame(const uint8_t *topRow, ptrdiff_t rowStride, int width, int height, CMappedGifFrame &mapped,
                          uint16_t delayHundredths = 0, GifSourceLife life = GifSourceLife::call);

  // Frames encoded since the stream started.
  uint64_t FrameCount() const;
  // Whether the frame last encoded was written whole, so that it shows the
  // right picture without the frames before it.
  bool LastFrameWhole() const;

 private:
  struct Rect {
    int left, top, width, height;
  };

  bool Allocate(int width, int height);
  GifFrameStatus EncodeWhole(const uint8_t *topRow, ptrdiff_t rowStride);
  GifFrameStatus EncodeChanges(const uint8_t *topRow, ptrdiff_t rowStride);
  // What mapping a frame's changes gave: the rectangle they span, and
  // the palette's squared error over them.
  struct Mapping {
    Rect rect;
    uint64_t error;
    int worst;
    uint64_t changed;  // pixels; 0: the rectangle is empty
    bool ok;           // false: memory ran out
  };
  // What mapping a band of rows gave: the changes' bounds (right < 0:
  // none) and the squared error over them.
  struct BandMapping {
    int left, right, top, bottom;
    uint64_t error, changed;
    int worst;
    bool ok;
  };

  // A palette and how well it mapped the pixels it was chosen for.
  struct ChosenPalette {
    RgbPalette rgb;
    uint32_t entries[256] = {};  // as 0xRRGGBB, one load a lookup
    int colors = 0;              // 0: none chosen yet
    bool exact = false;          // it holds every colour it was chosen for
    // Its mean and largest squared error over those pixels.
    double error = 0;
    int worst = 0;
    CNearestColorCache nearest;  // the mapping thread's; the band threads follow it
    uint64_t generation = 0;  // which palette chosen it holds: they count up
  };

  // A palette of the histogram's colours into chosen, which becomes the
  // current one.
  bool ChoosePalette(ChosenPalette &chosen, int maxColors);
  // The changed pixels' colours into the histogram.
  bool CountChanges(const uint8_t *topRow, ptrdiff_t rowStride, int tolerance);
  // The still pixels this frame refines (refineFrom) into the histogram.
  bool CountRefinements(const uint8_t *topRow, ptrdiff_t rowStride);
  // The grade from which this frame refines still pixels (their grades
  // measured), 0 for none.
  int RefineFrom(const uint8_t *topRow, ptrdiff_t rowStride);
  static bool PaletteServes(const ChosenPalette &chosen, uint64_t error, uint64_t changed);
  // Whether chosen is the stream's palette with a shared table, and the
  // squared error it leaves over a frame's changes is worth less than the
  // table a palette of their own would cost, no pixel of them mapped worse
  // than any of its own frame.
  bool SharedTableCheaper(const ChosenPalette &chosen, uint64_t frameError, int worst) const;
  bool PaletteLikelyServes(ChosenPalette &chosen, const uint8_t *topRow, ptrdiff_t rowStride, int tolerance);
  // Indices of the whole frame against the palette, and the screen they
  // leave, into nextScreen.
  // The frame's rows in bands, side by side.
  Mapping MapChanges(const uint8_t *topRow, ptrdiff_t rowStride, int tolerance);
  // grading: the sources' moves are kept (and, from refineFrom, still
  // pixels refined).
  template <bool grading>
  BandMapping MapBand(const uint8_t *topRow, ptrdiff_t rowStride, int tolerance, int firstRow, int endRow,
                      CNearestColorCache &nearest, CBandDither *dither);
  // The frame's rows into nextPrevious, by the thread that just read them
  // (a serial copy of the whole frame was a tenth of the encoding thread's
  // time on screen recordings).
  void KeepSource(const uint8_t *topRow, ptrdiff_t rowStride, int firstRow, int endRow);
  // The frame before into previous, where it lies in the caller's frame.
  void KeepPreviousOwn();
  // Row y of the frame before, BGRA.
  const uint8_t *PreviousRow(int y) const { return previousTop + ptrdiff_t(y) * previousStride; }
  // The thread's ditherer for a band against the current palette (null
  // when dithering is off); false when out of memory.
  bool DitherFor(int thread, CBandDither **dither);
  // The thread's nearest-colour cache for the current palette; null when
  // out of memory.
  CNearestColorCache *CacheFor(int thread);
  // The rectangle's indices, where they lie in indices, into *mapped.
  GifFrameStatus Hand(const Rect &rect, int colors, int transparentIndex);

  GifFrameSettings settings;
  int screenWidth = 0, screenHeight = 0;
  bool haveScreen = false;
  bool lastWhole = false;
  uint64_t frames = 0;
  uint16_t delay = 0;
  // What the viewer sees (0xRRGGBB per pixel), and the source pixels of
  // the frame before (BGRA).
  std::unique_ptr<uint32_t[]> screen;
  std::unique_ptr<uint32_t[]> nextScreen;  // what this frame leaves, until it is written
  std::unique_ptr<uint32_t[]> previous;
  std::unique_ptr<uint32_t[]> nextPrevious;  // this frame's, until it is written
  bool sourceKept = false;                   // nextPrevious holds this frame
  bool sourceStays = false;                  // this frame stays where it lies until the next is mapped
  // The frame before: previous, or where it lies while it stays there.
  const uint8_t *previousTop = nullptr;
  ptrdiff_t previousStride = 0;
  std::unique_ptr<uint8_t[]> indices;  // the frame's; then the written rectangle's, row after row
  CColorHistogram histogram;
  // The first frame's palette (the stream's table), and the last one
  // chosen for a later frame; current points at the one in use.
  ChosenPalette streamPalette;
  ChosenPalette framePalette;
  ChosenPalette *current = &streamPalette;
  uint64_t palettesChosen = 0;
  CBandWorkers workers;
  // A fresh palette's k-means rounds, on the workers: a fifth of the
  // mapping thread's time on test patterns when on that thread alone.
  CKMeansRefiner clustering;
  // Per worker thread past the caller's: a nearest-colour cache and the
  // palette it follows.
  std::unique_ptr<CNearestColorCache> caches[CBandWorkers::kMostThreads];
  uint64_t cachedGeneration[CBandWorkers::kMostThreads] = {};
  CMappedGifFrame *mapped = nullptr;  // the frame MapFrame fills
  CMappedGifFrame ownFrame;           // EncodeFrame's
  CGifImageCoder coder;
  std::unique_ptr<CFrameDither> dithers;
  // Where refinement is on, when the sources last moved and how well the
  // screen shows them; the grade from which the frame being mapped takes
  // still pixels (0: none).
  CShownError shownError;
  int refineFrom = 0;
};
