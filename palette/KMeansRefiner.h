// Rounds of k-means over a colour histogram, each colour's nearest entry
// looked up on several threads: a part of the colours each, the parts'
// sums then added in part order. The parts' sums are whole numbers (below
// 2^53 while the histogram counts fewer than 2^32 pixels), so the palette
// is the same as one thread's, whatever the threads; past that the
// colours are taken in one part, in the histogram's order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "palette/ColorHistogram.h"
#include "palette/NearestColorIndex.h"
#include "palette/RgbPalette.h"

// What an entry becomes after a round: the mean of its colours, or, with
// dominant, the colour that covers more than half of its pixels where one
// does. A flat area's exact colour matters more than the mean error says:
// SSIM counts a level off on a channel near 0 (black text, a red bar's
// blue) as a large loss.
enum class KeptColors { means, dominant };

class CKMeansRefiner {
 public:
  // Calls job(part, thread) once for every part from 0 to parts - 1, thread
  // (below the refiner's threads) telling whose scratch to use, and returns
  // when every call has.
  using PartJob = std::function<void(int part, int thread)>;
  using PartRunner = std::function<void(int parts, const PartJob &job)>;

  // Without a runner every part is looked up on the calling thread.
  explicit CKMeansRefiner(int threads = 1, PartRunner runner = nullptr);
  virtual ~CKMeansRefiner();
  CKMeansRefiner(const CKMeansRefiner &) = delete;
  CKMeansRefiner &operator=(const CKMeansRefiner &) = delete;

  // Up to `rounds` rounds over the first `count` entries of a palette of
  // the histogram, which any start (median cut or another) hands in;
  // false when out of memory.
  bool Refine(const std::vector<CColorHistogram::Entry> &histogram, int count, int rounds, RgbPalette *palette,
              KeptColors kept);

 private:
  // What a part's colours add to each entry, and the part's costliest colour.
  struct Sums {
    double rgb[256][3];
    double weight[256];
    int heaviest[256];  // the histogram index of the entry's most frequent colour; -1: none
    double error;
    double worstCost;
    int worst;  // -1: none
  };

  // The parts for a histogram of this many colours and pixels, and the order
  // their colours are taken in.
  int PlanParts(const std::vector<CColorHistogram::Entry> &histogram);
  void SumPart(const std::vector<CColorHistogram::Entry> &histogram, int part, int thread, const RgbPalette &palette,
               int count);
  // One round from the parts' sums; the squared error of the palette it
  // started from.
  double Round(const std::vector<CColorHistogram::Entry> &histogram, int count, KeptColors kept, RgbPalette *palette);

  int threads;
  PartRunner runner;
  int parts = 1;
  std::vector<uint32_t> order;     // histogram indices, parts one after another
  std::vector<size_t> partStarts;  // parts + 1 offsets into order
  std::vector<Sums> partSums;
  std::vector<std::unique_ptr<CNearestColorIndex>> nearest;  // per thread
  std::vector<uint64_t> nearestRound;                        // the round each thread's index is reset for
  uint64_t rounds = 0;                                       // rounds run so far
  std::atomic<bool> failed{false};                           // out of memory on some thread
};
