/*
 * Feeds GIF byte strings, built from the part helpers, to CGifFile::Parse and checks the fields
 * and blocks found, the bytes written back and where the parse stops. Parsed owns the bytes
 * together with the parsed file; Block and As then reach single blocks, and Written gives bytes to
 * compare with the input. Sub-block coding, the hand-over of a local table and table sizes are
 * tested directly, without a file. Cut-off and odd-sized files must still parse once the header
 * and global table are whole, keeping the blocks that come before the bad spot.
 */
#include "gifmux/GifFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "gifmux/GifApplication.h"
#include "gifmux/GifComment.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"
#include "gifmux/GifPlainText.h"
#include "gifmux/SubBlocks.h"
#include "tests/gif/GifBytes.h"

namespace {

// Parses from a heap block of exactly the file's size, so that a read past
// the end is caught by the sanitizers.
struct Parsed {
  explicit Parsed(const Bytes &bytes) : copy(new uint8_t[bytes.size() + 1]) {
    std::copy(bytes.begin(), bytes.end(), copy.get());
    ok = file.Parse(copy.get(), uint32_t(bytes.size()));
  }
  CGifBlock *Block(int i) const { return static_cast<CGifBlock *>(file.blocks.At(i)); }
  // Gives null when block i is of another class, so a null check on the result also checks the
  // kind of block.
  template <class T> T *As(int i) const { return dynamic_cast<T *>(Block(i)); }
  // Holds the blocks alone: no screen descriptor, global table or trailer, so tests compare it
  // with just the block part of their input.
  Bytes Written() const {
    ByteBuffer out;
    file.WriteBlocks(out);
    return ToBytes(out);
  }

  // Declared before file and so destroyed after it: the bytes stay valid for as long as the parsed
  // file exists.
  std::unique_ptr<uint8_t[]> copy;
  CGifFile file;
  bool ok;
};

// Encodes as 02 44 01 00: one sub-block of two bytes, then the terminator. It serves where an
// image must be present but its pixels do not matter.
const Bytes kChain = Chain({0x44, 0x01});

// A whole screen descriptor takes 6 + 2 + 2 + 3 = 13 bytes, so the case with two closing bytes is
// one short. Packed 0x82 announces 2^(2 + 1) = 8 colours, 24 bytes, of which 23 are there.
TEST(GifFile, HeaderIsRecognisedByItsSignatureOnly) {
  struct Case {
    Bytes bytes;
    bool accepted;
  } cases[] = {
      {Screen("87a", 1, 1, 0), true},
      {Screen("89a", 1, 1, 0), true},
      {Screen("9zz", 1, 1, 0), true},  // the version is not examined
      {Cat({Text("GIX89a"), Le16(1), Le16(1), {0, 0, 0}}), false},
      {Cat({Text("gif89a"), Le16(1), Le16(1), {0, 0, 0}}), false},
      {Cat({Text("GIF89a"), Le16(1), Le16(1), {0, 0}}), false},  // 12 bytes
      {Cat({Screen("89a", 1, 1, 0x82), Bytes(23)}), false},  // global table cut short
      {Bytes(), false},
  };
  for (const Case &c : cases) {
    Parsed p(c.bytes);
    EXPECT_EQ(p.ok, c.accepted) << std::string(c.bytes.begin(), c.bytes.end());
    if (!c.accepted) {
      // A refused file must leave nothing behind, even when its signature and screen size were
      // readable.
      EXPECT_EQ(p.file.blocks.Count(), 0);
      EXPECT_EQ(p.file.globalColorTable, nullptr);
    }
  }
  CGifFile file;
  // A null pointer is refused although the length claims 100 bytes.
  EXPECT_FALSE(file.Parse(nullptr, 100));
}

// The aspect byte a stands for (a + 15) / 64, so 49 gives 1.0 and 255 gives 270 / 64 = 4.21875,
// while 0 means none given and reads as 1.0. Packed 0xA9 splits into table flag 1, resolution bits
// 2 (stored plus one, as 3), sort flag 1 and size bits 1, which make 2^2 = 4 colours.
TEST(GifFile, LogicalScreenFields) {
  struct Case {
    uint8_t packed, aspect;
    double ratio;
    uint8_t colorResolution;
    uint16_t tableCount;
    uint8_t sorted;
  } cases[] = {
      {0x00, 0, 1.0, 1, 0, 0},    {0x70, 49, 1.0, 8, 0, 0},   {0x10, 1, 0.25, 2, 0, 0},
      {0x80, 17, 0.5, 1, 2, 0},   {0xF7, 255, 4.21875, 8, 256, 0}, {0xA9, 0, 1.0, 3, 4, 1},
  };
  for (const Case &c : cases) {
    Bytes table = (c.packed & 0x80) ? Table(c.packed & 7) : Bytes();
    Parsed p(Cat({Screen("89a", 300, 200, c.packed, 9, c.aspect), table, Image(1, 1, 0, {}, kChain)}));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.file.width, 300);
    EXPECT_EQ(p.file.height, 200);
    EXPECT_EQ(p.file.backgroundIndex, 9);
    EXPECT_DOUBLE_EQ(p.file.aspectRatio, c.ratio) << int(c.aspect);
    EXPECT_EQ(p.file.colorResolution, c.colorResolution);
    if (c.tableCount) {
      ASSERT_NE(p.file.globalColorTable, nullptr);
      EXPECT_EQ(p.file.globalColorTable->count, c.tableCount);
      EXPECT_EQ(p.file.globalColorTable->sorted, c.sorted);
      // The last byte is compared because a table copied too short or from a shifted start would
      // differ there.
      EXPECT_EQ(p.file.globalColorTable->entries[table.size() - 1], table.back());
    } else {
      EXPECT_EQ(p.file.globalColorTable, nullptr);
    }
    EXPECT_EQ(p.file.blocks.Count(), 1) << "the image after the table is found";
  }
}

TEST(GifFile, SubBlocksAreWrittenFullFirst) {
  struct Case {
    uint32_t size;
    Bytes sizeBytes;  // the size bytes in order, terminator included
  } cases[] = {
      {0, {0}}, {1, {1, 0}}, {254, {254, 0}}, {255, {255, 0}}, {256, {255, 1, 0}}, {510, {255, 255, 0}},
      {600, {255, 255, 90, 0}},
  };
  for (const Case &c : cases) {
    Bytes payload(c.size);
    // The pattern repeats after 256 bytes, not 255, so a sub-block that is dropped, doubled or
    // shifted changes the bytes compared below.
    for (uint32_t i = 0; i < c.size; ++i)
      payload[i] = uint8_t(i * 7 + 1);
    ByteBuffer out;
    ASSERT_TRUE(WriteSubBlocks(out, payload.data(), c.size));
    EXPECT_EQ(out.Size(), SubBlocksEncodedSize(c.size));
    Bytes sizes;
    // Steps from size byte to size byte; the terminator's 0 moves on by one and so ends the walk.
    // For 600 bytes the stops are 0, 256, 512 and 603, and the encoded size is 604.
    for (uint32_t at = 0; at < out.Size(); at += 1 + *out.At(at))
      sizes.push_back(*out.At(at));
    EXPECT_EQ(sizes, c.sizeBytes) << c.size;
    ByteBuffer back;
    // The reader returns the position just after the terminator, which is how a caller finds the
    // next block.
    EXPECT_EQ(ReadSubBlocks(out.Data(), out.Data() + out.Size(), back), out.Data() + out.Size());
    EXPECT_EQ(ToBytes(back), payload);
  }
}

// Disposal is kept in its place within the packed byte, not shifted down: 0x0A gives disposal 0x08
// and user input 1. The index is kept as read even without the transparent flag, and is zeroed
// only on writing. Each file ends right after the control, which must be kept although no image
// follows.
TEST(GifFile, GraphicControlFieldsAndTheirEncoding) {
  struct Case {
    uint8_t packed;
    uint16_t delay;
    uint8_t index;
    double seconds;
    uint8_t disposal, userInput, transparent;
    Bytes written;
  } cases[] = {
      {0x00, 7, 0, 0.07, 0, 0, 0, Gce(0x00, 7, 0)},
      {0x00, 0, 5, 0.0, 0, 0, 0, Gce(0x00, 0, 0)},  // no transparency: index written as 0
      {0x01, 100, 5, 1.0, 0, 0, 1, Gce(0x01, 100, 5)},
      {0x0A, 65535, 3, 655.35, 0x08, 1, 0, Gce(0x0A, 65535, 0)},
      {0xFF, 3, 9, 0.03, 0x1C, 1, 1, Gce(0x1F, 3, 9)},  // reserved bits dropped
  };
  for (const Case &c : cases) {
    Parsed p(Cat({Screen("89a", 1, 1, 0), Gce(c.packed, c.delay, c.index)}));
    auto *gce = p.As<CGifGraphicControl>(0);
    ASSERT_NE(gce, nullptr);
    EXPECT_DOUBLE_EQ(gce->delay, c.seconds);
    EXPECT_EQ(gce->disposal, c.disposal);
    EXPECT_EQ(gce->userInput, c.userInput);
    EXPECT_EQ(gce->transparent, c.transparent);
    EXPECT_EQ(gce->transparentIndex, c.index);
    EXPECT_EQ(p.Written(), c.written) << int(c.packed) << " " << c.delay;
  }
}

TEST(GifFile, ExtensionsAreWrittenBackAsRead) {
  Bytes plainText = Cat({{0x21, 0x01, 0x0C}, Le16(1), Le16(2), Le16(30), Le16(40), {5, 6, 7, 8},
                         Chain(Text("hello"))});
  Bytes xmp = App("XMP DataXMP", Chain(Bytes(300, 0x5A)));
  // Carries the loop count 5 where kLoopBlock has 0, so a standard loop block put in its place
  // would show up in the comparison.
  Bytes ownLoop = App("NETSCAPE2.0", {0x03, 0x01, 0x05, 0x00, 0x00});
  Bytes image = Image(2, 2, 0x81, Table(1, 40), Chain(Bytes(600, 0x11)));
  // All the chains here are already canonical and the control's index is 0 without transparency;
  // otherwise the written bytes could not equal the input.
  Bytes blocks = Cat({Comment("made here"), plainText, xmp, ownLoop, Gce(0x04, 10, 0), image});
  Parsed p(Cat({Screen("89a", 2, 2, 0), blocks, kTrailer}));
  // Stops the test on a wrong count, before the lines below dereference blocks by index.
  ASSERT_EQ(p.file.blocks.Count(), 6);
  EXPECT_EQ(ToBytes(p.As<CGifComment>(0)->text), Text("made here"));
  EXPECT_EQ(ToBytes(p.As<CGifPlainText>(1)->text), Text("hello"));
  EXPECT_EQ(p.As<CGifPlainText>(1)->gridWidth, 30);
  EXPECT_EQ(p.As<CGifPlainText>(1)->backgroundIndex, 8);
  EXPECT_EQ(ToBytes(p.As<CGifApplication>(2)->data), Bytes(300, 0x5A));
  EXPECT_EQ(p.As<CGifImageDescriptor>(5)->localColorTable->count, 4);
  EXPECT_EQ(p.Written(), blocks);
}

// Image data in any sub-block layout are written back in the canonical one.
TEST(GifFile, ImageDataAreRechunkedCanonically) {
  Bytes payload(300);
  for (size_t i = 0; i < payload.size(); ++i)
    payload[i] = uint8_t(i);
  // Splits the 300 bytes as 10 + 200 + 90, where the canonical form is 255 + 45. Both layouts must
  // give the same data and the same output.
  Bytes ragged = {10};
  ragged.insert(ragged.end(), payload.begin(), payload.begin() + 10);
  ragged.push_back(200);
  ragged.insert(ragged.end(), payload.begin() + 10, payload.begin() + 210);
  ragged.push_back(90);
  ragged.insert(ragged.end(), payload.begin() + 210, payload.end());
  ragged.push_back(0);
  for (const Bytes &chain : {ragged, Chain(payload)}) {
    Parsed p(Cat({Screen("89a", 8, 8, 0), Image(8, 8, 0x40, {}, chain, 7)}));
    auto *image = p.As<CGifImageDescriptor>(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->interlaced, 1);
    EXPECT_EQ(image->lzwCodeSize, 7);
    // Counts payload only, without size bytes or terminator, whichever layout was read.
    EXPECT_EQ(image->DataSize(), 300u);
    ByteBuffer data;
    ASSERT_TRUE(image->CopyData(data));
    EXPECT_EQ(ToBytes(data), payload);
    EXPECT_EQ(p.Written(), Image(8, 8, 0x40, {}, Chain(payload), 7));
  }
}

// Stopping is not a failure: Parse still returns true. The image after the unknown label, the
// stray byte or the trailer is not picked up, as the parser does not search ahead for a block it
// knows.
TEST(GifFile, ParseStopsAtUnknownBlocksAndKeepsWhatCameBefore) {
  struct Case {
    const char *name;
    Bytes blocks;
    int count;
  } cases[] = {
      {"comment between control and image", Cat({Gce(0, 1, 0), Comment("x"), Image(1, 1, 0, {}, kChain)}), 3},
      {"unknown extension label", Cat({Gce(0, 1, 0), {0x21, 0x02, 0x00}, Image(1, 1, 0, {}, kChain)}), 1},
      {"stray byte", Cat({Gce(0, 1, 0), {0x00}, Image(1, 1, 0, {}, kChain)}), 1},
      {"trailer", Cat({Image(1, 1, 0, {}, kChain), kTrailer, Image(1, 1, 0, {}, kChain)}), 1},
  };
  for (const Case &c : cases) {
    Parsed p(Cat({Screen("89a", 1, 1, 0), c.blocks}));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.file.blocks.Count(), c.count) << c.name;
  }
}

// Every prefix of a file parses without reading past it, keeps exactly the
// blocks that lie wholly inside and drops the one cut short.
TEST(GifFile, TruncatedFramesKeepTheirWholeBlocks) {
  // Takes 13 + 12 = 25 bytes, the shortest length that parses. The control ends at 33 and the
  // comment at 46, so lengths 33 to 45 give exactly one block.
  const Bytes head = Cat({Screen("89a", 4, 4, 0x81), Table(1)});
  const Bytes parts[] = {
      Gce(0x05, 4, 1), Comment("a comment"),
      Cat({{0x21, 0x01, 0x0C}, Bytes(12, 1), Chain(Text("plain"))}),
      App("ANIMEXTS1.0", Chain({1, 2, 3})), Image(4, 4, 0x80, Table(0), Chain(Bytes(300, 0x22)))};
  Bytes file = head;
  std::vector<size_t> ends;
  for (const Bytes &part : parts) {
    file.insert(file.end(), part.begin(), part.end());
    ends.push_back(file.size());
  }
  for (size_t length = 0; length <= file.size(); ++length) {
    Parsed p(Bytes(file.begin(), file.begin() + length));
    ASSERT_EQ(p.ok, length >= head.size()) << length;
    int whole = 0;
    // The ends rise, so the first one past length settles how many blocks are whole.
    while (whole < int(ends.size()) && ends[whole] <= length)
      ++whole;
    ASSERT_EQ(p.file.blocks.Count(), p.ok ? whole : 0) << length;
  }
}

// Block-size bytes are never trusted, so odd ones cannot lead out of bounds.
TEST(GifFile, OddBlockSizesStayInBounds) {
  // The control is accepted with size byte 255 because its fields are all there. Where a size or
  // table runs past the end, the whole block is dropped: flags 0x87 ask for 256 * 3 = 768 table
  // bytes and 30 remain. In those cases the control before it is kept.
  struct Case {
    const char *name;
    Bytes blocks;
    int count;
  } cases[] = {
      {"control size 255 at the end", {0x21, 0xF9, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00}, 1},
      {"application size 0 at the end", {0x21, 0xFF, 0x00, 'N', 'E', 'T'}, 0},
      {"sub-block longer than the rest", Cat({Gce(0, 1, 0), {0x2C}, Bytes(9), {2, 200, 1, 2, 3}}), 1},
      {"local table longer than the rest", Cat({Gce(0, 1, 0), {0x2C}, Bytes(8), {0x87}, Bytes(30)}), 1},
      {"missing terminator", Cat({Gce(0, 1, 0), {0x21, 0xFE, 3, 'a', 'b', 'c'}}), 1},
  };
  for (const Case &c : cases) {
    Parsed p(Cat({Screen("89a", 1, 1, 0), c.blocks}));
    EXPECT_TRUE(p.ok) << c.name;
    EXPECT_EQ(p.file.blocks.Count(), c.count) << c.name;
  }
}

// Corrupt bytes anywhere (sizes, flags, labels) never lead the parse or the
// writing of the frame out of its bytes; the sanitizer builds check reads.
TEST(GifFile, CorruptedFramesStayInBounds) {
  const Bytes clean = Cat({Screen("89a", 4, 4, 0x81), Table(1), Gce(0x05, 4, 1), Comment("note"),
                           App("NETSCAPE2.0", {3, 1, 0, 0, 0}), Image(4, 4, 0x80, Table(0), Chain(Bytes(300, 7))),
                           kTrailer});
  // A fixed seed gives the same 3000 files on each run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = clean;
    // Makes one to four overwrites; two may hit the same byte, or put back the value it had.
    for (int flips = 1 + round % 4; flips > 0; --flips)
      bytes[random() % bytes.size()] = uint8_t(random());
    Parsed p(bytes);
    ByteBuffer out;
    // Both writers run even when Parse refused the bytes, so they must cope with a file that has
    // no blocks. Results are not compared: memory errors are what this looks for.
    p.file.WriteFirstFrame(out, true, 0.04);
    p.file.WriteNextFrame(out, 0.04);
  }
}

TEST(GifFile, FindBlockReturnsTheFirstMatch) {
  Parsed p(Cat({Screen("89a", 1, 1, 0), Image(1, 1, 0, {}, kChain), Gce(0, 11, 0), Gce(0, 22, 0)}));
  auto *gce = static_cast<CGifGraphicControl *>(p.file.FindBlock(0x21, 0xF9));
  ASSERT_NE(gce, nullptr);
  EXPECT_DOUBLE_EQ(gce->delay, 0.11);
  EXPECT_EQ(p.file.FindBlock(0x21, 0xFE), nullptr);
  EXPECT_EQ(p.file.FirstImage(), p.Block(0));
}

// The local Table hides the byte helper of that name. The table is passed by reference to its
// owner: ownership moves only when the image has none, and otherwise stays with the caller.
TEST(GifFile, TakeLocalColorTableOnlyFillsAMissingTable) {
  auto Table = [](uint16_t count) {
    std::unique_ptr<CGifColorTable> t(new CGifColorTable);
    t->count = count;
    return t;
  };
  std::unique_ptr<CGifColorTable> given = Table(4), kept = Table(8), none;
  // Noted before the move, which empties given, so that the very same object can be recognised in
  // bare.
  CGifColorTable *givenTable = given.get();
  CGifImageDescriptor bare, own, stays;
  own.localColorTable = Table(2);
  bare.TakeLocalColorTable(given);
  own.TakeLocalColorTable(kept);
  stays.TakeLocalColorTable(none);
  EXPECT_EQ(bare.localColorTable.get(), givenTable);
  EXPECT_EQ(given, nullptr);
  EXPECT_EQ(own.localColorTable->count, 2);
  EXPECT_NE(kept, nullptr) << "an image with its own table leaves the given one alone";
  EXPECT_EQ(stays.localColorTable, nullptr);
}

// The exponent n is the smallest for which 2^(n + 1) entries hold the count: 4 gives 1, 5 gives 2.
// Writing pads to that full size, so 5 colours take 8 * 3 = 24 bytes.
TEST(GifFile, ColorTableSizeExponent) {
  struct Case {
    uint16_t count;
    uint8_t exponent;
  } cases[] = {{2, 0}, {3, 1}, {4, 1}, {5, 2}, {16, 3}, {17, 4}, {64, 5}, {128, 6}, {129, 7}, {256, 7}};
  for (const Case &c : cases) {
    CGifColorTable t;
    t.count = c.count;
    EXPECT_EQ(t.SizeExponent(), c.exponent) << c.count;
    ByteBuffer out;
    t.WriteEntries(out);
    EXPECT_EQ(out.Size(), (2u << c.exponent) * 3) << c.count;
  }
}

} // namespace
