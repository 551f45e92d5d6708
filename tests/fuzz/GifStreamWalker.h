// A strict, independent reading of GIF bytes for the fuzz checks: it follows
// the format's fixed block sizes, requires every block and sub-block chain to
// be complete, and records each image with the graphic control that applies
// to it, so that a fuzzer can compare what went in with what came out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WalkedImage {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint8_t> localTable;  // entries, 3 bytes each; empty when none
  uint8_t lzwCodeSize = 0;
  std::vector<uint8_t> payload;  // the sub-blocks' bytes, joined
};

// An extension block: its label, the block-size byte and the fixed bytes
// after it (graphic control: packed, delay, transparent index; plain text:
// grid, cells and colours; application: identifier and code), the data of
// its sub-blocks joined, and how many images came before it.
struct WalkedExtension {
  uint8_t label = 0;
  uint8_t blockSize = 0;
  std::vector<uint8_t> fixed;
  uint8_t terminator = 0;  // graphic control only: the byte after the fixed ones
  std::vector<uint8_t> payload;
  size_t imagesBefore = 0;

  // A NETSCAPE2.0 or ANIMEXTS1.0 block whose first sub-block is the loop count.
  bool IsLoopingBlock() const;

  bool operator==(const WalkedExtension &o) const {
    return label == o.label && blockSize == o.blockSize && fixed == o.fixed && terminator == o.terminator &&
           payload == o.payload && imagesBefore == o.imagesBefore;
  }
};

class CGifStreamWalker {
 public:
  enum End { kTrailer, kEndOfBytes, kUnknownBlock, kCutShort };

  // From the 13-byte header on. False when the bytes are not a GIF file.
  bool WalkFile(const uint8_t *bytes, size_t size);
  // Blocks only, as a later frame's part of a stream.
  void WalkBlocks(const uint8_t *bytes, size_t size);

  // What the walk found, in order.
  uint16_t width = 0, height = 0;
  uint8_t screenPacked = 0, background = 0, aspect = 0;
  std::vector<uint8_t> globalTable;
  bool version89a = false;
  int loopBlocks = 0;  // looping blocks (loop counts) among the extensions
  int graphicControls = 0;
  std::vector<WalkedImage> images;
  std::vector<WalkedExtension> extensions;  // every one, the looping block too
  End end = kEndOfBytes;
  size_t endOffset = 0;  // where the walk stopped

 private:
  bool Fits(size_t n) const { return size_ - at_ >= n; }
  bool Chain(std::vector<uint8_t> *payload);
  bool Table(int sizeField, std::vector<uint8_t> *entries);
  // The block-size byte, `fixedBytes` after it and (graphic control) a
  // terminator; false when they do not fit.
  bool Fixed(size_t fixedBytes, bool terminated, WalkedExtension *extension);
  void Blocks();

  const uint8_t *bytes_ = nullptr;
  size_t size_ = 0;
  size_t at_ = 0;
};
