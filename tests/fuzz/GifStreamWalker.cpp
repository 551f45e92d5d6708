/*
 * Walks GIF bytes block by block and records the complete blocks, using one cursor, at_, that
 * moves forward only over bytes already checked to exist. WalkFile reads the header and global
 * table first, WalkBlocks starts straight at the blocks, and both hand over to Blocks, which reads
 * a block's parts through Fixed, Table and Chain. Neither entry point clears the image and
 * extension lists or their counts, so a second walk on the same object adds to them.
 */
#include "tests/fuzz/GifStreamWalker.h"

#include <cstring>
#include <utility>

namespace {
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
}  // namespace

bool WalkedExtension::IsLoopingBlock() const {
  // The size checks must come first: memcmp reads 11 bytes and payload[0] needs one to exist. A
  // NETSCAPE2.0 block whose data starts with 2 instead of 1 does not count as looping.
  if (label != 0xFF || fixed.size() != 11 || payload.empty() || payload[0] != 1) return false;
  return std::memcmp(fixed.data(), "NETSCAPE2.0", 11) == 0 || std::memcmp(fixed.data(), "ANIMEXTS1.0", 11) == 0;
}

// The bytes 03 01 00 00 00 append 01 00 00 and leave at_ past the closing zero. On false, at_ and
// payload keep their partial progress; Blocks rewinds and drops the record.
bool CGifStreamWalker::Chain(std::vector<uint8_t> *payload) {
  for (;;) {
    if (!Fits(1)) return false;
    const uint8_t length = bytes_[at_++];
    if (length == 0) return true;
    if (!Fits(length)) return false;
    if (payload) payload->insert(payload->end(), bytes_ + at_, bytes_ + at_ + length);
    at_ += length;
  }
}

bool CGifStreamWalker::Table(int sizeField, std::vector<uint8_t> *entries) {
  // Field 0 gives 3 << 1 = 6 bytes (2 entries), field 7 gives 768 (256 entries).
  const size_t length = 3u << ((sizeField & 7) + 1);
  if (!Fits(length)) return false;
  entries->assign(bytes_ + at_, bytes_ + at_ + length);
  at_ += length;
  return true;
}

bool CGifStreamWalker::Fixed(size_t fixedBytes, bool terminated, WalkedExtension *extension) {
  if (!Fits(1 + fixedBytes + (terminated ? 1 : 0))) return false;
  // The size byte is recorded but not obeyed: at_ advances by fixedBytes whatever it says.
  extension->blockSize = bytes_[at_];
  extension->fixed.assign(bytes_ + at_ + 1, bytes_ + at_ + 1 + fixedBytes);
  at_ += 1 + fixedBytes;
  if (terminated) extension->terminator = bytes_[at_++];
  return true;
}

void CGifStreamWalker::Blocks() {
  for (;;) {
    const size_t blockStart = at_;
    if (!Fits(1)) {
      end = kEndOfBytes;
      break;
    }
    const uint8_t introducer = bytes_[at_];
    bool complete = false;
    if (introducer == 0x3B) {
      ++at_;
      end = kTrailer;
      break;
    }
    if (introducer == 0x2C) {
      WalkedImage image;
      if (Fits(10)) {
        image.left = Le16(bytes_ + at_ + 1);
        image.top = Le16(bytes_ + at_ + 3);
        image.width = Le16(bytes_ + at_ + 5);
        image.height = Le16(bytes_ + at_ + 7);
        const uint8_t packed = bytes_[at_ + 9];
        image.interlaced = (packed & 0x40) != 0;
        at_ += 10;
        if ((!(packed & 0x80) || Table(packed & 7, &image.localTable)) && Fits(1)) {
          image.lzwCodeSize = bytes_[at_++];
          complete = Chain(&image.payload);
        }
      }
      if (complete) images.push_back(image);
    } else if (introducer == 0x21 && Fits(2)) {
      WalkedExtension extension;
      extension.label = bytes_[at_ + 1];
      extension.imagesBefore = images.size();
      at_ += 2;
      if (extension.label == 0xF9) {
        // Block size, packed byte, delay, transparent index, terminator.
        complete = Fixed(4, true, &extension);
        if (complete) ++graphicControls;
      } else if (extension.label == 0xFE) {
        complete = Chain(&extension.payload);
      } else if (extension.label == 0x01) {
        complete = Fixed(12, false, &extension) && Chain(&extension.payload);
      } else if (extension.label == 0xFF) {
        complete = Fixed(11, false, &extension) && Chain(&extension.payload);
        if (complete && extension.IsLoopingBlock()) ++loopBlocks;
      } else {
        // at_ is already past the label, so it steps back to make endOffset point at the
        // introducer.
        at_ = blockStart;
        end = kUnknownBlock;
        break;
      }
      if (complete) extensions.push_back(std::move(extension));
    } else if (introducer != 0x21) {
      end = kUnknownBlock;
      break;
    }
    // A lone 0x21 as the last byte also ends up here. Rewinding leaves endOffset at the start of
    // the unfinished block.
    if (!complete) {
      at_ = blockStart;
      end = kCutShort;
      break;
    }
  }
  endOffset = at_;
}

bool CGifStreamWalker::WalkFile(const uint8_t *bytes, size_t size) {
  bytes_ = bytes;
  size_ = size;
  at_ = 0;
  if (size < 13 || std::memcmp(bytes, "GIF", 3) != 0) return false;
  version89a = std::memcmp(bytes + 3, "89a", 3) == 0;
  width = Le16(bytes + 6);
  height = Le16(bytes + 8);
  const uint8_t packed = bytes[10];
  screenPacked = packed;
  background = bytes[11];
  aspect = bytes[12];
  at_ = 13;
  if ((packed & 0x80) && !Table(packed & 7, &globalTable)) return false;
  // The result stays true even if the blocks are cut short; only end tells how the walk finished.
  Blocks();
  return true;
}

void CGifStreamWalker::WalkBlocks(const uint8_t *bytes, size_t size) {
  bytes_ = bytes;
  size_ = size;
  at_ = 0;
  Blocks();
}
