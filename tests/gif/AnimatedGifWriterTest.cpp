/*
 * Feeds hand-built one-frame GIF files to CAnimatedGifWriter and compares the bytes that come out
 * with the expected part of the animated stream. A first frame yields header, optional loop block
 * and its blocks; a later one yields a graphic control and one image; Finish yields the trailer.
 * Most tests go through the Writer helper, which keeps a running clock so that consecutive Add
 * calls give adjoining frames. The writer keeps state between frames, so table-driven cases each
 * build a fresh one.
 */
#include "gifmux/AnimatedGifWriter.h"

#include <gtest/gtest.h>

#include "tests/gif/GifBytes.h"

namespace {

// 300 bytes need two sub-blocks, 255 and 45, so the chain is 1 + 255 + 1 + 45 + 1 = 303 bytes and
// the writer has to carry more than one sub-block across.
const Bytes kData = Chain(Bytes(300, 0x33));
const Bytes kData2 = Chain({0x44, 0x01});
// Colour resolution 2, global table of 4 entries.
const Bytes kScreenGct = Cat({Screen("87a", 4, 3, 0x91), Table(1, 10)});
// Without a global table the header is exactly 13 bytes, so a first frame's graphic control starts
// at offset 13. Several tests below index by that.
const Bytes kScreenBare = Screen("89a", 4, 3, 0x10);
const Bytes kImage = Image(4, 3, 0x00, {}, kData);

// Every input frame is a whole file ending in a trailer, while the expected outputs have none:
// only Finish writes it.
Bytes Frame(std::initializer_list<Bytes> parts) { return Cat({Cat(parts), kTrailer}); }

// Durations and times in 100 ns units, as the filter's samples carry them.
const int64_t k40ms = 400000;

// Couples a writer with a clock in 100 ns units. Add starts each frame where the previous call
// stopped; AddAt takes explicit times, for gaps, late starts and time running backwards.
struct Writer {
  // The bytes of one frame lasting `duration` from where the last one
  // stopped; empty, with accepted false, when it is skipped.
  Bytes Add(const Bytes &frame, int64_t duration, bool *accepted = nullptr) {
    return AddAt(frame, clock, clock + duration, accepted);
  }
  Bytes AddAt(const Bytes &frame, int64_t start, int64_t stop, bool *accepted = nullptr) {
    ByteBuffer out;
    bool ok = writer.AddFrame(frame.data(), uint32_t(frame.size()), out, start, stop);
    if (accepted)
      *accepted = ok;
    EXPECT_TRUE(ok || out.Size() == 0) << "a skipped frame yields no bytes";
    // The clock moves on even when the frame was skipped, so the next Add starts after the time
    // the skipped frame would have taken.
    clock = stop;
    return ToBytes(out);
  }
  CAnimatedGifWriter writer;
  int64_t clock = 0;
};

TEST(AnimatedGifWriter, FirstFrameCarriesTheHeaderAndItsBlocks) {
  // The input's 87a becomes 89a and its aspect byte of 0 becomes 49; a nonzero one, such as 17 in
  // a case below, is kept.
  const Bytes header49 = Cat({Screen("89a", 4, 3, 0x91, 0, 49), Table(1, 10)});
  // A frame's own looping blocks never reach the stream: the loop flag alone
  // decides. Other application blocks (a NETSCAPE2.0 buffering block too) do.
  const Bytes ownLoops = Cat({App("NETSCAPE2.0", Chain({1, 0, 0})), App("ANIMEXTS1.0", Chain({1, 3, 0}))});
  // The first data byte separates the two kinds of NETSCAPE2.0 block: 1 is a loop count and is
  // dropped, 2 is passed through.
  const Bytes ownApps = Cat({App("XMP DataXMP", Chain({'x', 'm'})), App("NETSCAPE2.0", Chain({2, 0, 16, 0, 0}))});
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
      {"own application extensions after the writer's loop block, own looping blocks dropped", true,
       Frame({kScreenGct, ownLoops, ownApps, Comment("c"), Gce(0, 9, 0), kImage}),
       Cat({header49, kLoopBlock, ownApps, Comment("c"), Gce(0, 4, 0), kImage})},
      {"own looping blocks dropped without loop", false,
       Frame({kScreenGct, ownApps, ownLoops, Gce(0, 9, 0), kImage}),
       Cat({header49, ownApps, Gce(0, 4, 0), kImage})},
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
    // The flag has to be set before the first Add, because the writer reads it when it writes the
    // stream's header.
    w.writer.SetLoop(c.loop);
    // k40ms is 400000 units, and a hundredth of a second is 100000, so the delay written is 4 in
    // place of the frame's own 9.
    EXPECT_EQ(w.Add(c.frame, k40ms), c.expected) << c.name;
    EXPECT_TRUE(w.writer.FirstFrameWritten());
  }
}

TEST(AnimatedGifWriter, LaterFramesCarryOneControlAndOneImage) {
  // A table of 8 entries goes with size field 2, hence packed 0x82. When a global table turns
  // local its flags move too: screen 0x9A has the sort bit 0x08 and size 2, so with the image's
  // interlace bit 0x40 the result is 0x80 + 0x40 + 0x20 + 2 = 0xE2.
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
    // This frame takes the header, so that the case's frame is treated as a later one. If it were
    // refused, the comparison below would test the wrong path.
    ASSERT_FALSE(w.Add(Frame({kScreenGct, kImage}), k40ms).empty());
    // The frame runs from 400000 to 1066666 units, which round to 4 and 11 hundredths, so every
    // case expects a delay of 7.
    EXPECT_EQ(w.Add(c.frame, 666666), c.expected) << c.name;
  }
}

// With a shared table a later frame leaves out a table that repeats the
// stream's global one entry for entry, and keeps any other.
TEST(AnimatedGifWriter, ASharedTableIsLeftOutOfLaterFramesThatRepeatIt) {
  // Packed 0x00 says that no local table follows, which makes a decoder use the stream's global
  // one. That is why a table may be left out only if it is equal in size as well as in colours:
  // Table(2, 10) begins with the 12 bytes of Table(1, 10) but has 24.
  const Bytes bare = Image(4, 3, 0x00, {}, kData);
  struct Case {
    const char *name;
    bool share;
    Bytes first;
    Bytes later;
    Bytes expected;
  } cases[] = {
      {"global table equal to the stream's", true, Frame({kScreenGct, kImage}), Frame({kScreenGct, kImage}),
       Cat({Gce(0, 7, 0), bare})},
      {"own local table equal to the stream's", true, Frame({kScreenGct, kImage}),
       Frame({Screen("89a", 4, 3, 0x91), Table(1, 77), Image(4, 3, 0x81, Table(1, 10), kData)}),
       Cat({Gce(0, 7, 0), bare})},
      {"another colour", true, Frame({kScreenGct, kImage}),
       Frame({Screen("89a", 4, 3, 0x91), Table(1, 11), kImage}),
       Cat({Gce(0, 7, 0), Image(4, 3, 0x81, Table(1, 11), kData)})},
      {"the same colours in a larger table", true, Frame({kScreenGct, kImage}),
       Frame({Screen("89a", 4, 3, 0x92), Table(2, 10), kImage}),
       Cat({Gce(0, 7, 0), Image(4, 3, 0x82, Table(2, 10), kData)})},
      {"a stream without a global table", true, Frame({kScreenBare, kImage}), Frame({kScreenGct, kImage}),
       Cat({Gce(0, 7, 0), Image(4, 3, 0x81, Table(1, 10), kData)})},
      {"sharing off", false, Frame({kScreenGct, kImage}), Frame({kScreenGct, kImage}),
       Cat({Gce(0, 7, 0), Image(4, 3, 0x81, Table(1, 10), kData)})},
  };
  for (const Case &c : cases) {
    Writer w;
    // Set before the first frame, so the whole stream is written under one setting.
    w.writer.SetShareColorTable(c.share);
    EXPECT_EQ(w.writer.GetShareColorTable(), c.share);
    ASSERT_FALSE(w.Add(c.first, k40ms).empty()) << c.name;
    EXPECT_EQ(w.Add(c.later, 666666), c.expected) << c.name;
  }
}

// A stream's first frame: its duration in hundredths, rounded, held to 16
// bits, wherever the stream's clock starts.
TEST(AnimatedGifWriter, TheFirstFrameDelayIsItsDurationRounded) {
  // Half a hundredth is 50000 units: 50000 rounds up to 1 and 49999 down to 0. Negative durations
  // give 0, and 6553600000, which would be 65536, is held to 65535.
  struct Case {
    int64_t duration;
    uint16_t hundredths;
  } cases[] = {
      {400000, 4},         {333333, 3},         {666666, 7},         {10000000, 100},
      {50000, 1},          {49999, 0},          {0, 0},              {-400000, 0},
      {-(int64_t(1) << 62), 0}, {6553500000, 65535}, {6553600000, 65535}, {int64_t(1) << 62, 65535},
  };
  for (const Case &c : cases) {
    for (int64_t start : {int64_t(0), int64_t(12345678), int64_t(-987654321)}) {
      Writer w;
      // Adding as unsigned keeps the sum clear of signed overflow, whatever durations are added to
      // the table.
      Bytes first = w.AddAt(Frame({kScreenBare, Gce(0, 0, 0), kImage}), start,
                            int64_t(uint64_t(start) + uint64_t(c.duration)));
      // With no global table there is no loop block either, so the 8 bytes after the 13-byte
      // header are the graphic control.
      EXPECT_EQ(Bytes(first.begin() + 13, first.begin() + 21), Gce(0, c.hundredths, 0))
          << c.duration << " from " << start;
    }
  }
}

// Later frames: each end rounded to hundredths from the stream's start, so
// the delays add up to the video's time instead of drifting from it.
TEST(AnimatedGifWriter, LaterDelaysFollowTheStreamsClock) {
  // A delay is the difference of two rounded ends, not a rounded duration. At 30 fps the ends
  // 333333, 666666 and 999999 round to 3, 7 and 10, giving 3, 4, 3. Where time goes back from
  // 400000 to 200000 the difference is negative and becomes 0, and the next frame counts from 2 to
  // 8, giving 6.
  struct Case {
    const char *name;
    std::vector<int64_t> times;  // frame i from times[i] to times[i + 1]
    std::vector<uint16_t> delays;
  } cases[] = {
      {"30 fps as a splitter stamps it", {0, 333333, 666666, 999999, 1333332, 1666665, 1999998},
       {3, 4, 3, 3, 4, 3}},
      {"25 fps", {0, 400000, 800000, 1200000, 1600000}, {4, 4, 4, 4}},
      {"15 fps", {0, 666666, 1333333, 2000000}, {7, 6, 7}},
      {"a stream starting late counts from its first frame",
       {12345678, 12679011, 13012344, 13345677}, {3, 4, 3}},
      {"time going back shows the frame for 0 and the clock goes on",
       {0, 400000, 200000, 800000, 1200000}, {4, 0, 6, 4}},
      {"ends on the half hundredth round up", {0, 50000, 150000, 249999}, {1, 1, 0}},
      {"very far apart", {0, 400000, INT64_MAX, INT64_MIN}, {4, 65535, 0}},
  };
  for (const Case &c : cases) {
    Writer w;
    std::vector<uint16_t> delays;
    for (size_t i = 0; i + 1 < c.times.size(); ++i) {
      Bytes bytes = w.AddAt(Frame({kScreenBare, Gce(0, 0, 0), kImage}), c.times[i], c.times[i + 1]);
      const size_t at = i == 0 ? 13 : 0;  // past the first frame's header
      // The control takes 8 bytes; without them the reads below would run past the end.
      ASSERT_GE(bytes.size(), at + 8) << c.name;
      // The delay sits at bytes 4 and 5 of the control, low byte first, after 21 F9 04 and the
      // packed byte.
      delays.push_back(uint16_t(bytes[at + 4] | bytes[at + 5] << 8));
    }
    EXPECT_EQ(delays, c.delays) << c.name;
  }
}

TEST(AnimatedGifWriter, TheDelaysOfA2997FpsClipAddUpToItsLength) {
  // 300 frames at 30000/1001 frames a second last 10.01 s.
  CAnimatedGifWriter writer;
  const Bytes frame = Frame({kScreenBare, kImage});
  uint32_t total = 0;
  for (uint64_t i = 0; i < 300; ++i) {
    ByteBuffer out;
    // Each time is computed from the frame number, multiplying before dividing and adding half the
    // divisor to round, so no error builds up from frame to frame. One frame lasts about 333666.67
    // units.
    const int64_t start = int64_t((i * 10010000000ULL + 15000) / 30000);
    const int64_t stop = int64_t(((i + 1) * 10010000000ULL + 15000) / 30000);
    ASSERT_TRUE(writer.AddFrame(frame.data(), uint32_t(frame.size()), out, start, stop));
    const size_t at = i == 0 ? 13 : 0;
    total += out.Data()[at + 4] | out.Data()[at + 5] << 8;
  }
  // A constant delay of 3 would total only 900 over the 300 frames; the missing 101 hundredths
  // come from the frames that get 4.
  EXPECT_EQ(total, 1001u);
  EXPECT_EQ(CAnimatedGifWriter::DelayHundredths(0, 0, 333667), 3) << "each duration alone would give 3 (300 cs)";
}

// After Finish the next frame starts a new stream, and a new clock.
TEST(AnimatedGifWriter, EachStreamHasItsOwnClock) {
  Writer w;
  const Bytes frame = Frame({kScreenBare, kImage});
  w.AddAt(frame, 0, 333333);
  ByteBuffer tail;
  // Finish is what makes the writer forget the old start time; without it the next frame would
  // continue the first stream.
  w.writer.Finish(tail);
  Bytes first = w.AddAt(frame, 5333333, 5666666);
  // From its own start the frame ends at 333333, which rounds to 3. Counted from 0 it would run
  // from 53 to 57 and get 4.
  EXPECT_EQ(Bytes(first.begin() + 13, first.begin() + 21), Gce(0, 3, 0));
  // Its ends are 333333 and 666666 from the new start, so 7 - 3 = 4. Counted from 0 they would
  // round to 57 and 60 and give 3.
  EXPECT_EQ(w.AddAt(frame, 5666666, 5999999), Cat({Gce(0, 4, 0), kImage}))
      << "counted from 5.333 s, not from 0";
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
  // Each bad frame is tried twice, before the stream has begun and in the middle of it. The text
  // case has 18 bytes, more than a header, so its length alone does not rule it out; the cut image
  // loses its terminator and 39 of the 45 bytes its last sub-block promises.
  for (const Case &c : cases) {
    Writer w;
    bool accepted = true;
    EXPECT_TRUE(w.Add(c.frame, k40ms, &accepted).empty()) << c.name;
    EXPECT_FALSE(accepted) << c.name;
    EXPECT_FALSE(w.writer.FirstFrameWritten()) << "still waiting for a first frame: " << c.name;
    Bytes first = w.Add(good, k40ms, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 6), Text("GIF89a")) << c.name;
    EXPECT_TRUE(w.Add(c.frame, k40ms, &accepted).empty()) << c.name;
    EXPECT_FALSE(accepted) << c.name;
    // The good frame still gets 4, its own duration: the time of the frame skipped just before it
    // is not added to its delay.
    EXPECT_EQ(w.Add(good, k40ms), goodNext) << c.name;
  }
  CAnimatedGifWriter writer;
  ByteBuffer out;
  // A null input is refused like an unusable frame, and the buffer stays empty.
  EXPECT_FALSE(writer.WriteFrame(nullptr, out, 0, k40ms));
  EXPECT_EQ(out.Size(), 0u);
}

TEST(AnimatedGifWriter, FinishEndsTheStreamAndTheNextFrameStartsAnother) {
  Writer w;
  ByteBuffer tail;
  w.writer.Finish(tail);
  EXPECT_EQ(ToBytes(tail), kTrailer) << "a stream without frames is the trailer alone";

  const Bytes frame = Frame({kScreenGct, kImage});
  Bytes first = w.Add(frame, 1000000);
  // A later frame is an 8-byte control, the image and the 12-byte table made local, which also
  // shows that tables are not shared unless asked for.
  EXPECT_EQ(w.Add(frame, 1000000).size(), 8 + kImage.size() + Table(1).size());
  ByteBuffer end;
  w.writer.Finish(end);
  EXPECT_EQ(ToBytes(end), kTrailer);
  EXPECT_FALSE(w.writer.FirstFrameWritten());
  // The bytes match although this frame starts at 2000000 rather than 0, since delays count from
  // the new stream's first frame: 10 hundredths both times.
  EXPECT_EQ(w.Add(frame, 1000000), first) << "a new stream begins with a header again";
}

TEST(AnimatedGifWriter, LoopFlagIsTheLowByteReadAtTheFirstFrame) {
  struct Case {
    int32_t flag;
    uint8_t stored;
  } cases[] = {{0, 0}, {1, 1}, {0x7F, 0x7F}, {0x100, 0}, {0x1FF, 0xFF}, {-1, 0xFF}};
  // Only the low byte of the flag survives, so 0x100 turns looping off while -1 is stored as 0xFF
  // and turns it on.
  for (const Case &c : cases) {
    Writer w;
    w.writer.SetLoop(c.flag);
    EXPECT_EQ(w.writer.GetLoop(), c.stored) << c.flag;
    Bytes first = w.Add(Frame({kScreenGct, kImage}), k40ms);
    // The output header is as long as kScreenGct, 25 bytes, so the next three bytes are either the
    // start of the loop block or the 21 F9 04 of a graphic control.
    Bytes afterTable(first.begin() + kScreenGct.size(), first.begin() + kScreenGct.size() + 3);
    EXPECT_EQ(afterTable == Bytes({0x21, 0xFF, 0x0B}), c.stored != 0) << c.flag;
  }
  Writer w;
  w.Add(Frame({kScreenGct, kImage}), k40ms);
  w.writer.SetLoop(1);
  // The expected size leaves no room for the 19-byte loop block, so setting the flag in mid-stream
  // adds nothing to the current one.
  EXPECT_EQ(w.Add(Frame({kScreenGct, kImage}), k40ms).size(), 8 + kImage.size() + Table(1).size())
      << "a later change waits for the next stream";
}

} // namespace
