#include "gifmux/AnimatedGifWriter.h"

#include <gtest/gtest.h>

#include "tests/gif/GifBytes.h"

namespace {

const Bytes kData = Chain(Bytes(300, 0x33));
const Bytes kData2 = Chain({0x44, 0x01});
// Colour resolution 2, global table of 4 entries.
const Bytes kScreenGct = Cat({Screen("87a", 4, 3, 0x91), Table(1, 10)});
const Bytes kScreenBare = Screen("89a", 4, 3, 0x10);
const Bytes kImage = Image(4, 3, 0x00, {}, kData);

Bytes Frame(std::initializer_list<Bytes> parts) { return Cat({Cat(parts), kTrailer}); }

struct Writer {
  // The bytes of one frame, or nullopt-like empty with written false.
  Bytes Add(const Bytes &frame, double delay, bool *accepted = nullptr) {
    ByteBuffer out;
    bool ok = writer.AddFrame(frame.data(), uint32_t(frame.size()), out, delay);
    if (accepted)
      *accepted = ok;
    EXPECT_TRUE(ok || out.Size() == 0) << "a skipped frame yields no bytes";
    return ToBytes(out);
  }
  CAnimatedGifWriter writer;
};

TEST(AnimatedGifWriter, FirstFrameCarriesTheHeaderAndAllItsBlocks) {
  const Bytes header49 = Cat({Screen("89a", 4, 3, 0x91, 0, 49), Table(1, 10)});
  const Bytes ownApp = App("ANIMEXTS1.0", Chain({1, 2}));
  struct Case {
    const char *name;
    bool loop;
    Bytes frame;
    Bytes expected;
  } cases[] = {
      {"global table and loop", true, Frame({kScreenGct, Gce(0x04, 9, 0), kImage}),
       Cat({header49, kLoopBlock, Gce(0x04, 4, 0), kImage})},
      {"no loop", false, Frame({kScreenGct, Gce(0x04, 9, 0), kImage}),
       Cat({header49, Gce(0x04, 4, 0), kImage})},
      {"no global table: no loop block", true, Frame({kScreenBare, Gce(0, 9, 0), kImage}),
       Cat({Screen("89a", 4, 3, 0x10, 0, 49), Gce(0, 4, 0), kImage})},
      {"own application extension after the writer's loop block", true,
       Frame({kScreenGct, ownApp, Comment("c"), Gce(0, 9, 0), kImage}),
       Cat({header49, kLoopBlock, ownApp, Comment("c"), Gce(0, 4, 0), kImage})},
      {"no graphic control: one is added in front of the image", false,
       Frame({kScreenGct, Comment("c"), kImage, Comment("d")}),
       Cat({header49, Comment("c"), Gce(0, 4, 0), kImage, Comment("d")})},
      {"a graphic control after the image is a later image's: one is added in front of the first", false,
       Frame({kScreenGct, kImage, Gce(0x05, 9, 2), Comment("d")}),
       Cat({header49, Gce(0, 4, 0), kImage, Gce(0x05, 9, 2), Comment("d")})},
      {"only the first graphic control gets the delay", false,
       Frame({kScreenGct, Gce(1, 9, 3), kImage, Gce(0, 8, 0), kImage}),
       Cat({header49, Gce(1, 4, 3), kImage, Gce(0, 8, 0), kImage})},
      {"aspect byte kept", false, Frame({Screen("89a", 4, 3, 0x91, 7, 17), Table(1, 10), kImage}),
       Cat({Screen("89a", 4, 3, 0x91, 7, 17), Table(1, 10), Gce(0, 4, 0), kImage})},
      {"sorted table", false, Frame({Screen("89a", 4, 3, 0x99), Table(1), kImage}),
       Cat({Screen("89a", 4, 3, 0x99, 0, 49), Table(1), Gce(0, 4, 0), kImage})},
  };
  for (const Case &c : cases) {
    Writer w;
    w.writer.SetLoop(c.loop);
    EXPECT_EQ(w.Add(c.frame, 0.04), c.expected) << c.name;
    EXPECT_TRUE(w.writer.FirstFrameWritten());
  }
}

TEST(AnimatedGifWriter, LaterFramesCarryOneControlAndOneImage) {
  const Bytes lct = Table(2, 90);
  struct Case {
    const char *name;
    Bytes frame;
    Bytes expected;
  } cases[] = {
      {"global table becomes the local one", Frame({kScreenGct, Gce(0x08, 1, 0), kImage}),
       Cat({Gce(0x08, 7, 0), Image(4, 3, 0x81, Table(1, 10), kData)})},
      {"interlaced image of a sorted table",
       Frame({Screen("89a", 4, 3, 0x9A), Table(2, 5), Image(4, 3, 0x40, {}, kData)}),
       Cat({Gce(0, 7, 0), Image(4, 3, 0xE2, Table(2, 5), kData)})},
      {"own local table kept", Frame({kScreenGct, Image(4, 3, 0x82, lct, kData2)}),
       Cat({Gce(0, 7, 0), Image(4, 3, 0x82, lct, kData2)})},
      {"no table at all", Frame({kScreenBare, Gce(0x01, 1, 6), kImage}),
       Cat({Gce(0x01, 7, 6), kImage})},
      {"a graphic control after the image is not the image's",
       Frame({kScreenGct, kImage, Gce(0x01, 1, 6)}),
       Cat({Gce(0, 7, 0), Image(4, 3, 0x81, Table(1, 10), kData)})},
      {"extensions and a second image dropped",
       Frame({kScreenBare, Comment("x"), App("ANIMEXTS1.0", Chain({1})), Gce(0, 1, 0), kImage,
              Image(2, 2, 0, {}, kData2)}),
       Cat({Gce(0, 7, 0), kImage})},
  };
  for (const Case &c : cases) {
    Writer w;
    w.writer.SetLoop(1);
    ASSERT_FALSE(w.Add(Frame({kScreenGct, kImage}), 0.04).empty());
    EXPECT_EQ(w.Add(c.frame, 0.0666666), c.expected) << c.name;
  }
}

TEST(AnimatedGifWriter, DelayIsTheDurationInHundredthsHeldTo16Bits) {
  struct Case {
    double seconds;
    uint16_t hundredths;
  } cases[] = {
      {0.04, 4},     {0.0333333, 3}, {0.0666666, 7}, {1.0, 100},      {0.005, 1},   {0.0049999, 0},
      {0.0, 0},      {-0.04, 0},     {-1e12, 0},     {655.35, 65535}, {655.36, 65535}, {1e12, 65535},
  };
  for (const Case &c : cases) {
    Writer w;
    Bytes first = w.Add(Frame({kScreenBare, Gce(0, 0, 0), kImage}), c.seconds);
    EXPECT_EQ(Bytes(first.begin() + 13, first.begin() + 21), Gce(0, c.hundredths, 0)) << c.seconds;
    EXPECT_EQ(w.Add(Frame({kScreenBare, kImage}), c.seconds), Cat({Gce(0, c.hundredths, 0), kImage}))
        << c.seconds;
  }
}

// Frames that cannot take a place in the stream produce no bytes and are
// reported; the stream goes on as if they had not come.
TEST(AnimatedGifWriter, UnusableFramesAreSkipped) {
  const Bytes good = Frame({kScreenBare, kImage});
  const Bytes goodNext = Cat({Gce(0, 4, 0), kImage});
  struct Case {
    const char *name;
    Bytes frame;
  } cases[] = {
      {"not a GIF", Text("\x89PNG\r\n\x1a\n0000000000")},
      {"empty", {}},
      {"no image", Frame({kScreenGct, Gce(0, 1, 0), Comment("only")})},
      {"image cut short", Cat({kScreenBare, Gce(0, 1, 0), Bytes(kImage.begin(), kImage.end() - 40)})},
  };
  for (const Case &c : cases) {
    Writer w;
    bool accepted = true;
    EXPECT_TRUE(w.Add(c.frame, 0.04, &accepted).empty()) << c.name;
    EXPECT_FALSE(accepted) << c.name;
    EXPECT_FALSE(w.writer.FirstFrameWritten()) << "still waiting for a first frame: " << c.name;
    Bytes first = w.Add(good, 0.04, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 6), Text("GIF89a")) << c.name;
    EXPECT_TRUE(w.Add(c.frame, 0.04, &accepted).empty()) << c.name;
    EXPECT_FALSE(accepted) << c.name;
    EXPECT_EQ(w.Add(good, 0.04), goodNext) << c.name;
  }
  CAnimatedGifWriter writer;
  ByteBuffer out;
  EXPECT_FALSE(writer.WriteFrame(nullptr, out, 0.04));
  EXPECT_EQ(out.Size(), 0u);
}

TEST(AnimatedGifWriter, FinishEndsTheStreamAndTheNextFrameStartsAnother) {
  Writer w;
  ByteBuffer tail;
  w.writer.Finish(tail);
  EXPECT_EQ(ToBytes(tail), kTrailer) << "a stream without frames is the trailer alone";

  const Bytes frame = Frame({kScreenGct, kImage});
  Bytes first = w.Add(frame, 0.1);
  EXPECT_EQ(w.Add(frame, 0.1).size(), 8 + kImage.size() + Table(1).size());
  ByteBuffer end;
  w.writer.Finish(end);
  EXPECT_EQ(ToBytes(end), kTrailer);
  EXPECT_FALSE(w.writer.FirstFrameWritten());
  EXPECT_EQ(w.Add(frame, 0.1), first) << "a new stream begins with a header again";
}

TEST(AnimatedGifWriter, LoopFlagIsTheLowByteReadAtTheFirstFrame) {
  struct Case {
    int32_t flag;
    uint8_t stored;
  } cases[] = {{0, 0}, {1, 1}, {0x7F, 0x7F}, {0x100, 0}, {0x1FF, 0xFF}, {-1, 0xFF}};
  for (const Case &c : cases) {
    Writer w;
    w.writer.SetLoop(c.flag);
    EXPECT_EQ(w.writer.GetLoop(), c.stored) << c.flag;
    Bytes first = w.Add(Frame({kScreenGct, kImage}), 0.04);
    Bytes afterTable(first.begin() + kScreenGct.size(), first.begin() + kScreenGct.size() + 3);
    EXPECT_EQ(afterTable == Bytes({0x21, 0xFF, 0x0B}), c.stored != 0) << c.flag;
  }
  Writer w;
  w.Add(Frame({kScreenGct, kImage}), 0.04);
  w.writer.SetLoop(1);
  EXPECT_EQ(w.Add(Frame({kScreenGct, kImage}), 0.04).size(), 8 + kImage.size() + Table(1).size())
      << "a later change waits for the next stream";
}

} // namespace
