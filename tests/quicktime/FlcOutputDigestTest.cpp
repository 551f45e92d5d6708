// The exporter's output at full quality, byte for byte: FLC files of a few
// clips made here, through the exporter as a source of the export sink
// feeds it, against digests recorded from the encoder as it was before the
// lower qualities and the data rate existed. A change to the palette, the
// mapping or the coders that alters a single byte fails here; such a
// change must be deliberate, and then the digests are recorded anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/quicktime/QuickTime.h"
#include "tests/quicktime/ExportHelpers.h"
#include "tests/quicktime/TempDirectory.h"

namespace {

// Deterministic on every build (no library distributions).
class XorShift {
 public:
  explicit XorShift(uint32_t seed) : state(seed) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }

 private:
  uint32_t state;
};

uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

enum class Clip { gradients, noisy, noisyLateColors, fewColors };

struct ClipCase {
  const char *name;
  Clip clip;
  int width, height, frames;
  bool answersQuality;  // the source answers 'sptl' (1023) and 'drat' (0)
  uint64_t digest;
};

// Frame k of a clip, top-down BGRA.
std::vector<uint8_t> Frame(Clip clip, int width, int height, int k) {
  std::vector<uint8_t> bgra(size_t(width) * height * 4);
  XorShift noise(uint32_t(k) * 2654435761u + 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r, g, b;
      bool box = x >= 10 + 2 * k && x < 30 + 2 * k && y >= 12 && y < 30;
      switch (clip) {
        case Clip::gradients:
          // Smooth ramps (thousands of colours), a moving box, a still corner.
          r = (x * 255) / width;
          g = (y * 255) / height;
          b = (x + y + 3 * k) % 256;
          if (box) r = 255, g = 40, b = 200 - k;
          if (x < 16 && y < 16) r = g = b = 128;
          break;
        case Clip::noisy:
        case Clip::noisyLateColors: {
          // A still scene under sensor-like noise: every pixel changes a
          // little in every frame.
          int n = int(noise.Next() % 25) - 12;
          r = (x * 4) % 256 + n;
          g = ((x / 8 + y / 8) % 2 ? 200 : 60) + n;
          b = (y * 255) / height + n;
          if (box) r = 20 + n, g = 230 + n, b = 30 + n;
          // After the look-ahead, a band of colours far from every entry:
          // the kept entries take them, which fills the palette.
          if (clip == Clip::noisyLateColors && k >= 26 && y < height / 3) r = 255 - n, g = (x * 9) % 256, b = 255 - n;
          break;
        }
        default:
          // Eight colours, a box that moves every third frame, repeats.
          int step = k / 3;
          int v = (x / 10 + y / 7) % 6;
          r = v * 50, g = 255 - v * 40, b = (v * 90) % 256;
          if (x >= 5 + 3 * step && x < 15 + 3 * step && y >= 20 && y < 28) r = g = b = 0;
          if (x == width - 1 && k % 4 == 0) r = 255, g = b = 0;  // odd width: the last column changes
          break;
      }
      uint8_t *p = &bgra[(size_t(y) * width + x) * 4];
      p[0] = Clamp(b), p[1] = Clamp(g), p[2] = Clamp(r), p[3] = 255;
    }
  }
  return bgra;
}

struct ClipSource {
  const ClipCase *clip;
  std::vector<uint8_t> frame;
  SampleDescriptionHandle description = nullptr;
  int next = 0;

  static OSErr Property(void *refCon, int32_t, OSType type, void *value) {
    auto *self = static_cast<ClipSource *>(refCon);
    const ClipCase &c = *self->clip;
    if (type == kExportPropertyWidth) *static_cast<Fixed *>(value) = c.width << 16;
    if (type == kExportPropertyHeight) *static_cast<Fixed *>(value) = c.height << 16;
    if (type == kExportPropertyTimeScale) *static_cast<TimeScale *>(value) = 90000;
    if (type == kTemporalSettingsType) static_cast<SCTemporalSettings *>(value)->frameRate = 25 << 16;
    if (!c.answersQuality) return noErr;
    if (type == kSpatialSettingsType) static_cast<SCSpatialSettings *>(value)->spatialQuality = 1023;
    if (type == kDataRateSettingsType) {
      auto *rate = static_cast<SCDataRateSettings *>(value);
      rate->dataRate = 0;
      rate->frameDuration = 40;
      rate->minSpatialQuality = rate->minTemporalQuality = 1023;
    }
    return noErr;
  }

  static OSErr Data(void *refCon, MovieExportGetDataParams *params) {
    auto *self = static_cast<ClipSource *>(refCon);
    const ClipCase &c = *self->clip;
    if (self->next >= c.frames) return eofErr;
    self->frame = Frame(c.clip, c.width, c.height, self->next);
    params->actualTime = self->next * 3600;
    params->durationPerSample = 3600;
    params->actualSampleCount = 1;
    params->dataPtr = reinterpret_cast<Ptr>(self->frame.data());
    params->dataSize = int32_t(self->frame.size());
    params->desc = self->description;
    params->descType = kVideoMediaType;
    params->descSeed = 1;
    ++self->next;
    return noErr;
  }
};

// FNV-1a over the file, the header's two dates (the time of writing) as 0.
uint64_t DigestOf(std::vector<uint8_t> bytes) {
  for (size_t i : {22, 23, 24, 25, 30, 31, 32, 33})
    if (i < bytes.size()) bytes[i] = 0;
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
  return hash;
}

class FlcOutputDigest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(FlcOutputDigest, FullQualityKeepsItsBytes) {
  const ClipCase &c = GetParam();
  TempDirectory dir;
  const std::string path = dir.Path(std::string(c.name) + ".flc");
  ClipSource source{&c, {}, NewBgraDescription(c.width, c.height)};
  ComponentInstance exporter = OpenFlcExporter();
  ASSERT_NE(exporter, nullptr);
  ASSERT_EQ(MovieExportAddDataSource(exporter, kVideoMediaType, 90000, nullptr, ClipSource::Property,
                                     ClipSource::Data, &source),
            noErr);
  EXPECT_EQ(ExportToPath(exporter, path), noErr);
  CloseComponent(exporter);
  DisposeHandle(source.description);
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 128u);
  EXPECT_EQ(DigestOf(bytes), c.digest) << c.name << ": " << bytes.size() << " bytes, digest 0x" << std::hex
                                       << DigestOf(bytes);
}

// Longer than the look-ahead (25 frames), so that both sides of it count.
INSTANTIATE_TEST_SUITE_P(
    Clips, FlcOutputDigest,
    ::testing::Values(ClipCase{"gradients", Clip::gradients, 96, 64, 40, true, 0x7ec768a950cb7b8eull},
                      ClipCase{"noisy", Clip::noisy, 96, 64, 40, true, 0xf4481ef3cf8a83c0ull},
                      ClipCase{"noisyUnanswered", Clip::noisy, 96, 64, 40, false, 0xf4481ef3cf8a83c0ull},
                      ClipCase{"fewColors", Clip::fewColors, 77, 50, 40, true, 0x660a5c968cdf7a93ull},
                      // Pictures of more pixels than half the colour cache's sets, so
                      // that its flush visits every slot rather than the pictures' own
                      // colours, and of more colours than half its slots: once the
                      // late colours have filled the palette, every slot is added.
                      ClipCase{"noisyLarge", Clip::noisyLateColors, 200, 150, 40, true, 0xce7a389bb5782920ull}),
    [](const ::testing::TestParamInfo<ClipCase> &clip) { return std::string(clip.param.name); });

}  // namespace
