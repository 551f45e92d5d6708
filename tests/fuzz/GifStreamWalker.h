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

class CGifStreamWalker {
 public:
  enum End { kTrailer, kEndOfBytes, kUnknownBlock, kCutShort };

  // From the 13-byte header on. False when the bytes are not a GIF file.
  bool WalkFile(const uint8_t *bytes, size_t size);
  // Blocks only, as a later frame's part of a stream.
  void WalkBlocks(const uint8_t *bytes, size_t size);

  // What the walk found, in order. The first graphic control extension
  // (delay in hundredths, -1 when none).
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> globalTable;
  bool version89a = false;
  int loopBlocks = 0;  // NETSCAPE2.0 application extensions
  int firstDelay = -1;
  int graphicControls = 0;
  std::vector<WalkedImage> images;
  End end = kEndOfBytes;
  size_t endOffset = 0;  // where the walk stopped

 private:
  bool Fits(size_t n) const { return size_ - at_ >= n; }
  bool Chain(std::vector<uint8_t> *payload);
  bool Table(int sizeField, std::vector<uint8_t> *entries);
  void Blocks();

  const uint8_t *bytes_ = nullptr;
  size_t size_ = 0;
  size_t at_ = 0;
};
