// Rounds of k-means spread over threads give the palette that one thread
// gives, ties included: the most frequent colour of an entry (the first of
// equals in the histogram) and the costliest colour that an empty entry
// moves to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "palette/ClusteredPalette.h"
#include "palette/KMeansRefiner.h"

namespace {

// Colours on a coarse grid, so that many lie at the same distance from
// their nearest entry, with counts of 1 to 3, so that many weigh the same;
// each once, in a random order, as a histogram holds them.
std::vector<CColorHistogram::Entry> GridHistogram(unsigned seed, int step) {
  std::vector<CColorHistogram::Entry> histogram;
  std::mt19937 random(seed);
  for (int r = 0; r < 256; r += step)
    for (int g = 0; g < 256; g += step)
      for (int b = 0; b < 256; b += step)
        histogram.push_back({uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b), uint32_t(1 + random() % 3)});
  std::shuffle(histogram.begin(), histogram.end(), random);
  return histogram;
}

// A start of grid colours, a few of them repeated: the repeats are
// nobody's nearest (the lowest index wins a tie), so each takes the
// costliest colour.
RgbPalette Start(const std::vector<CColorHistogram::Entry> &histogram, int count, unsigned seed) {
  RgbPalette palette{};
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    const uint32_t color = i % 9 == 8 ? histogram[0].color : histogram[random() % histogram.size()].color;
    palette.rgb[i][0] = uint8_t(color >> 16);
    palette.rgb[i][1] = uint8_t(color >> 8);
    palette.rgb[i][2] = uint8_t(color);
  }
  return palette;
}

// K-means as its rule reads, one colour after another in the histogram's
// order: each to its nearest entry (by full search, the lowest index on a
// tie); each entry to the colour covering more than half of it (when
// dominant ones are kept) or to the mean of its colours, and one empty
// entry a round to the first of the costliest colours; rounds end when
// one gains less than 0.2%.
void ReferenceRefine(const std::vector<CColorHistogram::Entry> &histogram, int count, int rounds, KeptColors kept,
                     RgbPalette *palette) {
  auto level = [](uint32_t color, int c) { return int(color >> (16 - 8 * c)) & 0xFF; };
  double previous = 0;
  for (int round = 0; round < rounds; ++round) {
    const size_t entries = size_t(count);
    std::vector<double> sums(entries * 3), weights(entries);
    std::vector<const CColorHistogram::Entry *> heaviest(entries);
    const CColorHistogram::Entry *worst = nullptr;
    double error = 0, worstCost = -1;
    for (const CColorHistogram::Entry &entry : histogram) {
      int nearest = 0, best = 1 << 30;
      for (int i = 0; i < count; ++i) {
        int distance = 0;
        for (int c = 0; c < 3; ++c)
          distance += (level(entry.color, c) - palette->rgb[i][c]) * (level(entry.color, c) - palette->rgb[i][c]);
        if (distance < best) {
          best = distance;
          nearest = i;
        }
      }
      const double cost = double(entry.count) * best;
      error += cost;
      if (cost > worstCost) {
        worstCost = cost;
        worst = &entry;
      }
      for (int c = 0; c < 3; ++c) sums[size_t(nearest) * 3 + size_t(c)] += double(entry.count) * level(entry.color, c);
      weights[size_t(nearest)] += entry.count;
      if (!heaviest[size_t(nearest)] || entry.count > heaviest[size_t(nearest)]->count)
        heaviest[size_t(nearest)] = &entry;
    }
    for (int i = 0; i < count; ++i) {
      const CColorHistogram::Entry *taken = nullptr;
      if (kept == KeptColors::dominant && heaviest[size_t(i)] &&
          2.0 * heaviest[size_t(i)]->count > weights[size_t(i)]) {
        taken = heaviest[size_t(i)];
      } else if (weights[size_t(i)] > 0) {
        for (int c = 0; c < 3; ++c)
          palette->rgb[i][c] = uint8_t(std::min(255.0, sums[size_t(i) * 3 + size_t(c)] / weights[size_t(i)] + 0.5));
      } else {
        taken = worst;
        worst = nullptr;
      }
      if (taken)
        for (int c = 0; c < 3; ++c) palette->rgb[i][c] = uint8_t(level(taken->color, c));
    }
    if (round > 0 && previous - error < 0.002 * previous) break;
    previous = error;
  }
}

// The parts on `threads` threads at once, each taking its parts from the
// last one down.
CKMeansRefiner::PartRunner BackwardsOnThreads(int threads) {
  return [threads](int parts, const CKMeansRefiner::PartJob &job) {
    std::vector<std::thread> running;
    for (int thread = 0; thread < threads; ++thread)
      running.emplace_back([&, thread] {
        for (int part = parts - 1 - thread; part >= 0; part -= threads) job(part, thread);
      });
    for (std::thread &t : running) t.join();
  };
}

TEST(KMeansRefiner, ThreadsGiveWhatTheRuleGives) {
  struct Case {
    int step, count, rounds;
    KeptColors kept;
  } cases[] = {
      {8, 255, 3, KeptColors::dominant},  // 32768 colours: 16 parts
      {8, 190, 1, KeptColors::means},
      {12, 64, 3, KeptColors::dominant},  // 10648 colours
      {16, 200, 2, KeptColors::means},    // 4096 colours: 8 parts
  };
  for (const Case &c : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const std::vector<CColorHistogram::Entry> histogram = GridHistogram(seed, c.step);
      RgbPalette reference = Start(histogram, c.count, seed), serial = reference, spread = reference;
      ReferenceRefine(histogram, c.count, c.rounds, c.kept, &reference);
      ASSERT_TRUE(RefineByKMeans(histogram, c.count, c.rounds, &serial, c.kept));
      EXPECT_EQ(std::memcmp(reference.rgb, serial.rgb, sizeof serial.rgb[0] * size_t(c.count)), 0)
          << "one thread: grid step " << c.step << ", " << c.count << " entries, seed " << seed;
      CKMeansRefiner refiner(3, BackwardsOnThreads(3));
      ASSERT_TRUE(refiner.Refine(histogram, c.count, c.rounds, &spread, c.kept));
      EXPECT_EQ(std::memcmp(serial.rgb, spread.rgb, sizeof serial.rgb[0] * size_t(c.count)), 0)
          << "grid step " << c.step << ", " << c.count << " entries, seed " << seed;
      // Used again, the refiner starts afresh.
      RgbPalette again = Start(histogram, c.count, seed);
      ASSERT_TRUE(refiner.Refine(histogram, c.count, c.rounds, &again, c.kept));
      EXPECT_EQ(std::memcmp(serial.rgb, again.rgb, sizeof serial.rgb[0] * size_t(c.count)), 0);
    }
  }
}

}  // namespace
