// FLC file format constants: chunk types, header layout and limits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flc {

constexpr uint16_t kMagic = 0xAF12;
constexpr uint16_t kFrameChunkType = 0xF1FA;

// Sub-chunk types this writer uses.
constexpr uint16_t kColor256 = 4;
constexpr uint16_t kDeltaFlc = 7;
constexpr uint16_t kByteRun = 15;

constexpr size_t kHeaderSize = 128;
constexpr size_t kFrameHeaderSize = 16;
constexpr size_t kChunkHeaderSize = 6;

// Header fields (byte offsets).
constexpr size_t kHeaderFileSize = 0;
constexpr size_t kHeaderMagic = 4;
constexpr size_t kHeaderFrames = 6;
constexpr size_t kHeaderWidth = 8;
constexpr size_t kHeaderHeight = 10;
constexpr size_t kHeaderDepth = 12;
constexpr size_t kHeaderFlags = 14;
constexpr size_t kHeaderSpeed = 16;
constexpr size_t kHeaderCreated = 22;
constexpr size_t kHeaderUpdated = 30;
constexpr size_t kHeaderAspectX = 38;
constexpr size_t kHeaderAspectY = 40;
constexpr size_t kHeaderFrame1Offset = 80;
constexpr size_t kHeaderFrame2Offset = 84;

constexpr uint16_t kDepth = 8;
constexpr uint16_t kFlagsFinished = 3;  // ring frame written, header updated

// The frame count is 16 bits and the file size 32 bits.
constexpr uint32_t kMaxFrames = 0xFFFF;
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;

// DELTA_FLC line opcodes: the two top bits of a word.
constexpr uint16_t kOpcodeMask = 0xC000;
constexpr uint16_t kOpcodeSkipLines = 0xC000;
constexpr uint16_t kMaxPacketCount = 0x3FFF;
constexpr uint32_t kMaxLineSkip = 0x4000;

// Longest run or literal in one packet (the type byte is signed).
constexpr int kMaxPacketLength = 127;

}  // namespace flc
