// The frame encoder's contract, read back through the mux's own parser:
// what each file covers, its graphic control fields, frame layouts and
// failures. Whether the pictures decode right is checked by real decoders
// (check_gifenc.py).
#include "gifencoder/GifFrameEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <set>
#include <vector>

#include "gifmux/GifFile.h"
#include "gifmux/GifFormat.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"
#include "support/MemoryByteSink.h"
#include "tests/gifencoder/LzwTestDecoder.h"

namespace {

// A top-down BGRA picture.
struct Picture {
  // Colours rise by 3 per column and 5 per row. From the default colour, a 20 by 12 picture
  // changes only in blue, from 0x40 to 0xB0, without a carry into green.
  Picture(int w, int h, uint32_t color = 0x203040) : width(w), height(h), bgra(size_t(w) * h * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, color + uint32_t(x * 3 + y * 5));
  }
  // Takes 0xRRGGBB and stores it as blue, green, red, with alpha at 0xFF.
  void Set(int x, int y, uint32_t rgb) {
    uint8_t *p = &bgra[(size_t(y) * width + x) * 4];
    p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16), p[3] = 0xFF;
  }
  ptrdiff_t Stride() const { return ptrdiff_t(width) * 4; }
  int width, height;
  std::vector<uint8_t> bgra;
};

// What a file says about its frame.
struct Parsed {
  int screenWidth = 0, screenHeight = 0;
  int left = -1, top = -1, width = 0, height = 0;
  bool transparent = false;
  int transparentIndex = -1;  // a later frame's: the size of its palette
  int disposal = -1;
  int delay = -1;
};

Parsed Parse(const std::vector<uint8_t> &bytes) {
  CGifFile file;
  Parsed parsed;
  EXPECT_TRUE(file.Parse(bytes.data(), uint32_t(bytes.size())));
  EXPECT_TRUE(file.globalColorTable != nullptr);
  parsed.screenWidth = file.width;
  parsed.screenHeight = file.height;
  if (const CGifImageDescriptor *image = file.FirstImage()) {
    parsed.left = image->left, parsed.top = image->top;
    parsed.width = image->width, parsed.height = image->height;
  }
  auto *control = static_cast<CGifGraphicControl *>(file.FindBlock(gif::kExtensionIntroducer, gif::kGraphicControlLabel));
  EXPECT_TRUE(control != nullptr) << "every frame carries a graphic control extension";
  if (control) {
    parsed.transparent = control->transparent;
    parsed.transparentIndex = control->transparent ? control->transparentIndex : -1;
    parsed.disposal = control->disposal >> 2;
    parsed.delay = control->DelayHundredths();
  }
  return parsed;
}

// The image's place on the screen.
void ExpectCovers(const Parsed &parsed, int left, int top, int width, int height) {
  EXPECT_EQ(parsed.left, left);
  EXPECT_EQ(parsed.top, top);
  EXPECT_EQ(parsed.width, width);
  EXPECT_EQ(parsed.height, height);
}

// Keeps one frame encoder across calls, so successive calls are successive frames of a stream and
// what a frame holds depends on those before it. Use a new Encoder for an independent stream.
struct Encoder {
  Parsed Encode(const Picture &picture, uint16_t delay = 0) {
    last = Bytes(picture, delay);
    return Parse(last);
  }
  // Returns the raw file without parsing it, for tests that compare bytes; the frame still counts
  // in the stream.
  std::vector<uint8_t> Bytes(const Picture &picture, uint16_t delay = 0) {
    CMemoryByteSink sink;
    EXPECT_EQ(encoder.EncodeFrame(picture.bgra.data(), picture.Stride(), picture.width, picture.height, sink,
                                  delay),
              GifFrameStatus::ok);
    return sink.bytes;
  }
  CGifFrameEncoder encoder;
  std::vector<uint8_t> last;
};

// Refuses both kinds of write, so the encoder meets a failure whichever it tries first.
class CFailingSink : public CByteSink {
 public:
  bool Write(const uint8_t *, size_t) override { return false; }
  bool WriteAt(uint64_t, const uint8_t *, size_t) override { return false; }
};

TEST(GifFrameEncoder, FirstFrameIsWholeLaterFramesOnlyTheChangedRectangle) {
  Encoder encoder;
  Picture picture(20, 12);
  Parsed first = encoder.Encode(picture, 4);
  EXPECT_EQ(first.screenWidth, 20);
  EXPECT_EQ(first.screenHeight, 12);
  ExpectCovers(first, 0, 0, 20, 12);
  EXPECT_FALSE(first.transparent);
  // Disposal 1 leaves the picture standing, which later frames need because they draw over only
  // part of it.
  EXPECT_EQ(first.disposal, 1);
  EXPECT_EQ(first.delay, 4);

  picture.Set(3, 2, 0xFF0000);
  picture.Set(7, 5, 0x00FF00);
  Parsed second = encoder.Encode(picture, 7);
  EXPECT_EQ(second.screenWidth, 20) << "the logical screen stays the frame's size";
  // The changed pixels (3, 2) and (7, 5) span 7 - 3 + 1 = 5 columns and 5 - 2 + 1 = 4 rows. The
  // other 18 pixels inside did not change.
  ExpectCovers(second, 3, 2, 5, 4);
  EXPECT_TRUE(second.transparent);
  EXPECT_EQ(second.disposal, 1);
  EXPECT_EQ(second.delay, 7);

  // Nothing changed: one transparent pixel, so that the frame still counts.
  Parsed same = encoder.Encode(picture);
  // Only the size is checked; where that pixel lies is left to the encoder.
  EXPECT_EQ(same.width * same.height, 1);
  EXPECT_TRUE(same.transparent);
  EXPECT_EQ(encoder.encoder.FrameCount(), 3u);
}

// The colour table a file carries, entry for entry.
std::vector<uint8_t> Table(const std::vector<uint8_t> &bytes) {
  CGifFile file;
  EXPECT_TRUE(file.Parse(bytes.data(), uint32_t(bytes.size())));
  if (!file.globalColorTable) return {};
  return std::vector<uint8_t>(file.globalColorTable->entries, file.globalColorTable->entries + 3 * file.globalColorTable->count);
}

// For a writer that shares the first frame's table, a later frame whose
// changes that palette maps about as well as its own pixels keeps it (its
// table then equals the first one), where without sharing they get a
// palette of their own; colours far from every entry get one either way.
TEST(GifFrameEncoder, ASharedTableKeepsTheFirstPaletteWhileItServes) {
  struct Case {
    const char *name;
    uint32_t (*changed)(uint32_t before, int x, int y);
    bool share;
    bool same;
  } cases[] = {
      {"one level of blue off, shared", [](uint32_t before, int, int) { return before + 1; }, true, true},
      {"one level of blue off, not shared", [](uint32_t before, int, int) { return before + 1; }, false, false},
      {"new colours, shared", [](uint32_t, int x, int y) { return uint32_t(0xFF0000 + x * 0x10 + y * 0x1000); },
       true, false},
  };
  for (const Case &c : cases) {
    Encoder encoder;
    GifFrameSettings settings;
    settings.sharedColorTable = c.share;
    encoder.encoder.SetSettings(settings);
    Picture picture(64, 64);  // 505 colours
    const std::vector<uint8_t> table = Table(encoder.Bytes(picture));
    for (int y = 10; y < 20; ++y)
      for (int x = 10; x < 20; ++x) {
        const uint8_t *p = &picture.bgra[(size_t(y) * 64 + size_t(x)) * 4];
        picture.Set(x, y, c.changed(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], x, y));
      }
    EXPECT_EQ(Table(encoder.Bytes(picture)) == table, c.same) << c.name;
  }
}

TEST(GifFrameEncoder, BottomUpFramesGiveTheSameFilesAsTopDown) {
  // The second picture differs in one pixel, so the comparison covers a partial frame as well as a
  // whole one. Each encoder must see both pictures in the same order.
  Picture a(13, 9), b(13, 9);
  b.Set(4, 6, 0x123456);
  Encoder topDown, bottomUp;
  for (const Picture *picture : {&a, &b}) {
    std::vector<uint8_t> flipped(picture->bgra.size());
    const size_t row = size_t(picture->Stride());
    for (int y = 0; y < picture->height; ++y)
      std::memcpy(&flipped[(picture->height - 1 - y) * row], &picture->bgra[y * row], row);
    CMemoryByteSink sink;
    // The top row is the last in memory; each row lies below the one after it.
    ASSERT_EQ(bottomUp.encoder.EncodeFrame(&flipped[(picture->height - 1) * row], -picture->Stride(),
                                           picture->width, picture->height, sink),
              GifFrameStatus::ok);
    EXPECT_EQ(sink.bytes, topDown.Bytes(*picture));
  }
}

// A whole frame is one that needs no frame before it: the first of a
// stream, a new size, and one asked for within the stream.
TEST(GifFrameEncoder, NewStreamsAndNewSizesStartWithAWholeFrame) {
  Encoder encoder;
  Picture small(8, 8), large(10, 6);
  encoder.Encode(small);
  EXPECT_TRUE(encoder.encoder.LastFrameWhole());
  small.Set(1, 1, 0xFFFFFF);
  // Shows that the encoder was sending differences just before StartStream; otherwise the whole
  // frame after it would prove nothing.
  EXPECT_EQ(encoder.Encode(small).width, 1);
  EXPECT_FALSE(encoder.encoder.LastFrameWhole());
  encoder.encoder.StartStream();
  EXPECT_EQ(encoder.encoder.FrameCount(), 0u);
  Parsed restarted = encoder.Encode(small);
  EXPECT_EQ(restarted.width, 8);
  EXPECT_FALSE(restarted.transparent);
  EXPECT_TRUE(encoder.encoder.LastFrameWhole());
  Parsed resized = encoder.Encode(large);
  EXPECT_EQ(resized.screenWidth, 10);
  ExpectCovers(resized, 0, 0, 10, 6);
  EXPECT_FALSE(resized.transparent);
  EXPECT_TRUE(encoder.encoder.LastFrameWhole());
  // Unlike StartStream, this keeps the frame count. After the reset came small, large and large
  // again, hence 3; without the call, the repeated picture would shrink to one pixel.
  encoder.encoder.RestartPicture();
  Parsed again = encoder.Encode(large);
  ExpectCovers(again, 0, 0, 10, 6);
  EXPECT_TRUE(encoder.encoder.LastFrameWhole());
  EXPECT_EQ(encoder.encoder.FrameCount(), 3u) << "the stream goes on";
}

// A row of 4 pixels needs 16 bytes in either direction, so strides of 15 and -15 are both too
// short. Width 65536 is one more than GIF's 16-bit field can hold. The buffer has only 48 bytes,
// so that case must be refused before any pixel is read.
TEST(GifFrameEncoder, RefusesFramesItCannotRead) {
  Picture picture(4, 3);
  const uint8_t *p = picture.bgra.data();
  struct Case {
    const char *name;
    const uint8_t *top;
    ptrdiff_t stride;
    int width, height;
  } cases[] = {
      {"no pixels", nullptr, 16, 4, 3},
      {"no width", p, 16, 0, 3},
      {"no height", p, 16, 4, 0},
      {"negative width", p, 16, -4, 3},
      {"wider than GIF allows", p, 65536 * 4, 65536, 1},
      {"rows shorter than the width", p, 15, 4, 3},
      {"bottom-up rows shorter than the width", p + 32, -15, 4, 3},
  };
  for (const Case &c : cases) {
    CGifFrameEncoder encoder;
    CMemoryByteSink sink;
    EXPECT_EQ(encoder.EncodeFrame(c.top, c.stride, c.width, c.height, sink), GifFrameStatus::badFrame) << c.name;
    // A refusal must come before the first write and must not count as a frame.
    EXPECT_TRUE(sink.bytes.empty()) << c.name;
    EXPECT_EQ(encoder.FrameCount(), 0u) << c.name;
  }
}

TEST(GifFrameEncoder, AFailedWriteIsReportedAndTheNextFrameIsWhole) {
  Encoder encoder;
  Picture picture(6, 5);
  encoder.Encode(picture);
  picture.Set(2, 2, 0xABCDEF);
  CFailingSink failing;
  EXPECT_EQ(encoder.encoder.EncodeFrame(picture.bgra.data(), picture.Stride(), 6, 5, failing),
            GifFrameStatus::sinkFailed);
  EXPECT_EQ(encoder.encoder.FrameCount(), 1u) << "a frame not written is not counted";
  // The viewer never got that frame: the next one shows everything.
  Parsed next = encoder.Encode(picture);
  ExpectCovers(next, 0, 0, 6, 5);
  EXPECT_FALSE(next.transparent);
}

// At quality 100 a step of one level in blue is written, while a step of 0 is no change at all.
// Lower quality lets larger steps pass: 5 levels per channel at 50, 16 at 0, though 64 at 50 is
// still written.
TEST(GifFrameEncoder, BelowFullQualityCloseColoursStayAsShown) {
  struct Case {
    int quality;
    uint32_t step;  // added to one pixel's colour
    bool written;
  } cases[] = {
      {100, 0x000001, true},
      {100, 0x000000, false},
      {50, 0x050505, false},
      {50, 0x404040, true},
      {0, 0x101010, false},
  };
  for (const Case &c : cases) {
    Encoder encoder;
    GifFrameSettings settings;
    settings.quality = c.quality;
    encoder.encoder.SetSettings(settings);
    EXPECT_EQ(encoder.encoder.Settings().quality, c.quality);
    Picture picture(16, 16, 0x404040);
    encoder.Encode(picture);
    // Repeats the constructor's formula for pixel (9, 4), 0x404040 + 47 = 0x40406F, and adds the
    // step. The two must stay in line, or the case with step 0 would change the pixel.
    picture.Set(9, 4, 0x404040 + 9 * 3 + 4 * 5 + c.step);
    Parsed next = encoder.Encode(picture);
    // A written pixel is the only change, so the image starts exactly there. Otherwise the frame
    // is the one for no change, which must lie elsewhere.
    EXPECT_EQ(next.left == 9 && next.top == 4, c.written) << "quality " << c.quality << " step " << c.step;
  }
}

// Settings returns the value after clamping to 0 to 100, not the one passed in: -5 becomes 0 and
// 150 becomes 100.
TEST(GifFrameEncoder, QualityIsHeldToPercent) {
  CGifFrameEncoder encoder;
  for (auto [set, kept] : {std::pair{-5, 0}, {150, 100}, {75, 75}}) {
    GifFrameSettings settings;
    settings.quality = set;
    encoder.SetSettings(settings);
    EXPECT_EQ(encoder.Settings().quality, kept);
  }
}

// The indices of a file's image, row after row.
std::vector<uint8_t> ImageIndices(const std::vector<uint8_t> &bytes) {
  CGifFile file;
  EXPECT_TRUE(file.Parse(bytes.data(), uint32_t(bytes.size())));
  const CGifImageDescriptor *image = file.FirstImage();
  if (!image) return {};
  ByteBuffer payload;
  EXPECT_TRUE(image->CopyData(payload));
  LzwDecoded decoded = LzwDecode(payload.Data(), payload.Size(), image->lzwCodeSize);
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.indices.size(), size_t(image->width) * image->height);
  return decoded.indices;
}

bool HasEntry(const std::vector<uint8_t> &bytes, uint32_t rgb) {
  CGifFile file;
  EXPECT_TRUE(file.Parse(bytes.data(), uint32_t(bytes.size())));
  const uint8_t want[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
  for (int i = 0; file.globalColorTable && i < file.globalColorTable->count; ++i)
    if (std::memcmp(file.globalColorTable->entries + 3 * i, want, 3) == 0) return true;
  return false;
}

// Where the palette cannot hold every colour, a changed pixel repeats the
// index before it when that entry is about as close to it as its own
// nearest entry (the LZW strings grow longer for a difference no one
// sees); where it holds them all, every colour keeps its own entry.
TEST(GifFrameEncoder, APixelRepeatsTheIndexBeforeWhenThatIsAboutAsClose) {
  const uint32_t a = 0x20A040;
  struct Case {
    bool manyColors;  // more colours than a palette holds
    uint32_t step;    // b - a
    bool repeated;
  } cases[] = {
      {true, 0x000002, true},   // 2 levels of blue
      {true, 0x040000, true},   // 4 of red: 16 within the slack of 24
      {true, 0x000600, false},  // 6 of green: 36 is not
      {false, 0x000002, false},
  };
  const int width = 64, height = 48, strip = 44;
  for (const Case &c : cases) {
    const uint32_t b = a + c.step;
    Picture black(width, height), picture(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        black.Set(x, y, 0);
        uint32_t color = 0;
        if (y < 24 && c.manyColors) color = uint32_t(x * 4) << 16 | uint32_t(y * 10) << 8 | 0x80;  // 1536 colours
        if (y >= 24 && y < 40) color = x < width / 2 ? a : b;  // both common enough for entries of their own
        if (y == strip) color = x % 2 ? b : a;
        picture.Set(x, y, color);
      }
    Encoder encoder;
    encoder.Encode(black);
    const std::vector<uint8_t> bytes = encoder.Bytes(picture);
    const Parsed frame = Parse(bytes);
    ASSERT_EQ(frame.width, width);
    const std::vector<uint8_t> indices = ImageIndices(bytes);
    ASSERT_EQ(indices.size(), size_t(width) * frame.height);
    const uint8_t *row = &indices[size_t(strip - frame.top) * width];
    EXPECT_TRUE(HasEntry(bytes, a) && HasEntry(bytes, b)) << "a and b have entries of their own";
    const std::set<uint8_t> used(row, row + width);
    EXPECT_EQ(used.size(), c.repeated ? 1u : 2u) << "many colours " << c.manyColors << ", step " << std::hex
                                                 << c.step;
  }
}

// A flat area keeps its exact colour beside more colours than the
// histogram's exact counts once held (2^14): a colour a level off on a
// channel near 0 is a large loss to SSIM.
TEST(GifFrameEncoder, AFlatAreaAmidManyColoursKeepsItsExactColour) {
  const int width = 256, height = 160, manyRows = 100;
  const uint32_t flat = 0xFD0000;
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)  // 25,600 colours, then the flat area
      picture.Set(x, y, y < manyRows ? uint32_t(x) << 16 | uint32_t(y * 2) << 8 | 0x40 : flat);
  Encoder encoder;
  const std::vector<uint8_t> bytes = encoder.Bytes(picture);
  ASSERT_TRUE(HasEntry(bytes, flat));
  const std::vector<uint8_t> indices = ImageIndices(bytes);
  ASSERT_EQ(indices.size(), size_t(width) * height);
  const std::vector<uint8_t> table = Table(bytes);
  const uint8_t shown = indices[size_t(manyRows) * width];
  EXPECT_EQ(uint32_t(table[3 * shown]) << 16 | uint32_t(table[3 * shown + 1]) << 8 | table[3 * shown + 2], flat);
  EXPECT_EQ(std::set<uint8_t>(indices.begin() + ptrdiff_t(manyRows) * width, indices.end()).size(), 1u);
}

// A later frame's palette holds its changes' colours exactly where 255
// entries do; past that, at full quality, it has fewer entries, for
// shorter LZW data, and below it every entry goes to fidelity.
TEST(GifFrameEncoder, ALaterFrameOfManyColoursHasASmallerPaletteAtFullQuality) {
  struct Case {
    int quality;
    int colors;   // in the second frame's changes
    int entries;  // its palette's
  } cases[] = {{100, 240, 240}, {100, 600, 190}, {90, 600, 255}};
  for (const Case &c : cases) {
    Encoder encoder;
    GifFrameSettings settings;
    settings.quality = c.quality;
    encoder.encoder.SetSettings(settings);
    Picture black(40, 15, 0), picture(40, 15, 0);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 40; ++x) {
        const int i = y * 40 + x;
        black.Set(x, y, 0);
        picture.Set(x, y, i < c.colors ? 0x102030u + uint32_t(i % 25) * 9 + uint32_t(i / 25) * 0x0A0500 : 0x102030u);
      }
    encoder.Encode(black);
    EXPECT_EQ(encoder.Encode(picture).transparentIndex, c.entries) << "quality " << c.quality << ", " << c.colors
                                                                   << " colours";
  }
}

// What the viewer sees after each file: its image drawn over the picture
// before, the transparent index leaving that as it was.
struct Viewer {
  void Show(const std::vector<uint8_t> &bytes) {
    const Parsed parsed = Parse(bytes);
    if (shown.empty()) {
      width = parsed.screenWidth;
      shown.assign(size_t(width) * parsed.screenHeight, 0);
    }
    const std::vector<uint8_t> table = Table(bytes), indices = ImageIndices(bytes);
    ASSERT_EQ(indices.size(), size_t(parsed.width) * parsed.height);
    for (int y = 0; y < parsed.height; ++y)
      for (int x = 0; x < parsed.width; ++x) {
        const int i = indices[size_t(y) * parsed.width + x];
        if (i == parsed.transparentIndex) continue;
        ASSERT_LT(size_t(3 * i + 2), table.size());
        shown[size_t(parsed.top + y) * width + parsed.left + x] =
            uint32_t(table[3 * i]) << 16 | uint32_t(table[3 * i + 1]) << 8 | table[3 * i + 2];
      }
  }
  // Each pixel's squared RGB distance from the source.
  std::vector<int> Distances(const Picture &source) const {
    std::vector<int> distances(shown.size());
    for (size_t p = 0; p < shown.size(); ++p) {
      const uint8_t *bgra = &source.bgra[p * 4];
      const int d[3] = {int(shown[p] >> 16 & 0xFF) - bgra[2], int(shown[p] >> 8 & 0xFF) - bgra[1],
                        int(shown[p] & 0xFF) - bgra[0]};
      distances[p] = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
    return distances;
  }
  std::vector<uint32_t> shown;
  int width = 0;
};

// A still picture of far more colours than a palette holds: at full
// quality, and dithered, the later frames leave it as the first frame
// showed it; just below full quality they take the pixels shown worst, so
// that it comes closer to its source frame after frame, never further,
// also when the quality falls there while the picture is shown.
TEST(GifFrameEncoder, JustBelowFullQualityAStillPictureComesCloseToItsSource) {
  struct Case {
    const char *name;
    int firstQuality, laterQuality;
    GifDither dither;
    bool refined;
  } cases[] = {
      {"full quality", 100, 100, GifDither::none, false},
      {"quality 90", 90, 90, GifDither::none, true},
      {"quality 90 from the second frame", 100, 90, GifDither::none, true},
      {"quality 90, dithered", 90, 90, GifDither::ordered, false},
  };
  const int width = 94, height = 64, frames = 25;  // a row of 11 blocks and a part
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)  // a page: 1,504 colours above a flat area
      picture.Set(x, y, y < 16 ? uint32_t(x * 2 + 40) << 16 | uint32_t(y * 9 + 30) << 8 | uint32_t(x % 7 * 20)
                               : 0xF0F0F0);
  for (const Case &c : cases) {
    Encoder encoder;
    Viewer viewer;
    std::vector<int> first, before;
    for (int frame = 0; frame < frames; ++frame) {
      GifFrameSettings settings;
      settings.quality = frame == 0 ? c.firstQuality : c.laterQuality;
      settings.dither = c.dither;
      encoder.encoder.SetSettings(settings);
      viewer.Show(encoder.Bytes(picture));
      const std::vector<int> distances = viewer.Distances(picture);
      if (frame == 0) first = distances;
      for (size_t p = 0; p < distances.size() && frame > 0; ++p)
        if (c.refined ? distances[p] > before[p] : distances[p] != first[p]) {
          ADD_FAILURE() << c.name << ": frame " << frame << ", pixel " << p << " at " << distances[p]
                        << ", before " << before[p];
          break;
        }
      before = distances;
    }
    const auto sum = [](const std::vector<int> &v) { return std::accumulate(v.begin(), v.end(), uint64_t(0)); };
    if (c.refined) {
      EXPECT_LT(sum(before) * 4, sum(first)) << c.name;
    }
  }
}

}  // namespace
