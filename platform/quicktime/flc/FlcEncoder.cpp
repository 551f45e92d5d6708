#include "platform/quicktime/flc/FlcEncoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/quicktime/flc/FlcChunkCoder.h"
#include "platform/quicktime/flc/FlcFormat.h"
#include "platform/quicktime/flc/LittleEndian.h"

namespace {

// The most frames in a row on which the coder that keeps losing is not
// tried.
constexpr int kMaxLoserSkips = 7;

constexpr size_t kPaletteOffset = flc::kHeaderSize + flc::kFrameHeaderSize + flc::kChunkHeaderSize;

std::unique_ptr<uint8_t[]> Allocate(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

}  // namespace

CFlcEncoder::CFlcEncoder(CByteSink &byteSink) : sink(byteSink) {}

FlcStatus CFlcEncoder::Fail(FlcStatus status) {
  if (failure == FlcStatus::ok) failure = status;
  return status;
}

FlcStatus CFlcEncoder::Write(const uint8_t *data, size_t size) {
  if (!sink.Write(data, size)) return Fail(FlcStatus::sinkFailed);
  position += size;
  return FlcStatus::ok;
}

FlcStatus CFlcEncoder::Start(int pictureWidth, int pictureHeight, uint32_t time) {
  if (started || pictureWidth <= 0 || pictureHeight <= 0 || pictureWidth > 0xFFFF ||
      pictureHeight > 0xFFFF)
    return FlcStatus::noPicture;
  width = pictureWidth;
  height = pictureHeight;
  dosTime = time;
  pictureSize = size_t(width) * size_t(height);
  bodyBound = flc::ChunkBodyBound(width, height);
  first = Allocate(pictureSize);
  previous = Allocate(pictureSize);
  deltaBody = Allocate(bodyBound);
  runBody = Allocate(bodyBound);
  if (!first || !previous || !deltaBody || !runBody) return Fail(FlcStatus::outOfMemory);
  started = true;
  return WriteHeader(0, false);
}

FlcStatus CFlcEncoder::WriteHeader(uint32_t speedMs, bool finished) {
  uint8_t header[flc::kHeaderSize] = {};
  PutU32(header + flc::kHeaderFileSize, uint32_t(position));
  PutU16(header + flc::kHeaderMagic, flc::kMagic);
  PutU16(header + flc::kHeaderFrames, frames);
  PutU16(header + flc::kHeaderWidth, uint32_t(width));
  PutU16(header + flc::kHeaderHeight, uint32_t(height));
  PutU16(header + flc::kHeaderDepth, flc::kDepth);
  PutU16(header + flc::kHeaderFlags, finished ? flc::kFlagsFinished : 0);
  PutU32(header + flc::kHeaderSpeed, speedMs);
  PutU32(header + flc::kHeaderCreated, dosTime);
  PutU32(header + flc::kHeaderUpdated, dosTime);
  PutU16(header + flc::kHeaderAspectX, 1);
  PutU16(header + flc::kHeaderAspectY, 1);
  if (finished) {
    PutU32(header + flc::kHeaderFrame1Offset, uint32_t(flc::kHeaderSize));
    PutU32(header + flc::kHeaderFrame2Offset, uint32_t(secondFrameOffset));
    if (!sink.WriteAt(0, header, sizeof header)) return Fail(FlcStatus::sinkFailed);
    return FlcStatus::ok;
  }
  return Write(header, sizeof header);
}

FlcStatus CFlcEncoder::Room(uint64_t bytes) const {
  // Whatever is added, the ring frame must still fit.
  uint64_t ringReserve = flc::kFrameHeaderSize + flc::kChunkHeaderSize + bodyBound + 1;
  if (position + bytes + ringReserve > flc::kMaxFileSize) return FlcStatus::full;
  return FlcStatus::ok;
}

bool CFlcEncoder::FitsAnyPicture(uint32_t holds) const {
  if (!started || uint64_t(frames) + holds + 1 > flc::kMaxFrames) return false;
  const uint64_t picture = flc::kFrameHeaderSize + flc::kChunkHeaderSize + bodyBound + 1;
  return Room(uint64_t(holds) * flc::kFrameHeaderSize + picture) == FlcStatus::ok;
}

FlcStatus CFlcEncoder::WriteChunk(uint16_t type, const uint8_t *body, size_t size) {
  uint8_t header[flc::kChunkHeaderSize];
  size_t padded = size + (size & 1);
  PutU32(header, uint32_t(flc::kChunkHeaderSize + padded));
  PutU16(header + 4, type);
  FlcStatus status = Write(header, sizeof header);
  if (status == FlcStatus::ok) status = Write(body, size);
  static const uint8_t pad = 0;
  if (status == FlcStatus::ok && padded != size) status = Write(&pad, 1);
  return status;
}

FlcStatus CFlcEncoder::WriteFrameHeader(uint64_t frameSize, int chunkCount) {
  // Players loop back to the second frame chunk (the ring frame in a
  // one-frame file).
  if (frames == 1 && !secondFrameOffset) secondFrameOffset = position;
  uint8_t header[flc::kFrameHeaderSize] = {};
  PutU32(header, uint32_t(frameSize));
  PutU16(header + 4, flc::kFrameChunkType);
  PutU16(header + 6, uint32_t(chunkCount));
  return Write(header, sizeof header);
}

// One frame chunk: the palette (first frame only) and the picture, coded as
// a delta against `previous` or as BYTE_RUN, whichever is smaller; no
// sub-chunk at all when the picture has not changed. A frame that would
// take more than maxFrameBytes is not written (*added false).
FlcStatus CFlcEncoder::WriteFrame(const uint8_t *picture, const RgbPalette *palette, bool ring,
                                  uint64_t maxFrameBytes, bool *added, bool onlyMeasure) {
  if (added) *added = false;
  if (failure != FlcStatus::ok) return failure;
  if (!ring && frames >= flc::kMaxFrames) return FlcStatus::full;
  struct Chunk {
    uint16_t type;
    const uint8_t *body;
    size_t size;
  } chunks[2];
  int count = 0;
  uint8_t paletteBody[4 + sizeof(RgbPalette::rgb)];
  if (palette) chunks[count++] = {flc::kColor256, paletteBody, flc::EncodeColor256(*palette, paletteBody)};
  // The most a picture sub-chunk's body may take (its header and a pad
  // byte aside), so that the coders stop early; the frame's size is checked
  // once it is coded.
  const uint64_t overhead = flc::kFrameHeaderSize + flc::kChunkHeaderSize + 1;
  size_t bodyLimit = flc::kNoLimit;
  if (maxFrameBytes != ~uint64_t(0))
    bodyLimit = maxFrameBytes > overhead ? size_t(std::min<uint64_t>(maxFrameBytes - overhead, bodyBound)) : 1;

  // The picture as a delta or as BYTE_RUN, whichever is smaller (the delta
  // on a tie). The coder that won the last frame goes first; the other is
  // limited to its size, so that it stops early, and while it keeps losing
  // it is tried on fewer frames (1, 2, 4, then every 8th), as the kind of
  // change in a clip rarely flips from one frame to the next. Both are
  // tried when the first does not fit the frame's limit.
  size_t deltaSize = 0, runSize = 0;  // runSize 0: over its limit
  bool runCoded = false;
  flc::DeltaResult delta = flc::DeltaResult::unusable;
  bool tryLoser = frames > 0 && loserSkips == 0;
  if (frames > 0 && lastByteRun) {
    runSize = flc::EncodeByteRun(picture, width, height, runBody.get(), bodyLimit);
    runCoded = true;
    if (tryLoser || !runSize) {
      delta = flc::EncodeDeltaFlc(previous.get(), picture, width, height, deltaBody.get(), &deltaSize,
                                  runSize ? runSize : bodyLimit);
    } else if (std::memcmp(previous.get(), picture, pictureSize) == 0) {
      delta = flc::DeltaResult::unchanged;
    }
  } else if (frames > 0) {
    delta = flc::EncodeDeltaFlc(previous.get(), picture, width, height, deltaBody.get(), &deltaSize,
                                bodyLimit);
    if (delta == flc::DeltaResult::encoded && tryLoser) {
      runSize = flc::EncodeByteRun(picture, width, height, runBody.get(), deltaSize - 1);
      runCoded = true;
    }
  }
  if (!runCoded && delta != flc::DeltaResult::encoded && delta != flc::DeltaResult::unchanged)
    runSize = flc::EncodeByteRun(picture, width, height, runBody.get(), bodyLimit);
  bool useDelta = delta == flc::DeltaResult::encoded && (!runSize || deltaSize <= runSize);
  if (useDelta) {
    chunks[count++] = {flc::kDeltaFlc, deltaBody.get(), deltaSize};
  } else if (delta != flc::DeltaResult::unchanged) {
    if (!runSize) return FlcStatus::ok;  // neither coder fits the limit
    chunks[count++] = {flc::kByteRun, runBody.get(), runSize};
  }
  uint64_t frameSize = flc::kFrameHeaderSize;
  for (int i = 0; i < count; ++i)
    frameSize += flc::kChunkHeaderSize + chunks[i].size + (chunks[i].size & 1);
  if (frameSize > maxFrameBytes) return FlcStatus::ok;
  if (onlyMeasure) {
    *added = true;
    return FlcStatus::ok;
  }

  if (!ring && delta != flc::DeltaResult::unchanged) {
    bool byteRun = !useDelta;
    if (byteRun != lastByteRun) {
      loserSkips = loserBackoff = 0;  // the other coder won: it goes first now
    } else if (loserSkips > 0) {
      --loserSkips;
    } else if (frames > 0) {
      loserBackoff = loserBackoff ? std::min(2 * loserBackoff, kMaxLoserSkips) : 1;
      loserSkips = loserBackoff;
    }
    lastByteRun = byteRun;
  }
  if (!ring && Room(frameSize) != FlcStatus::ok) return FlcStatus::full;

  FlcStatus status = WriteFrameHeader(frameSize, count);
  for (int i = 0; i < count && status == FlcStatus::ok; ++i)
    status = WriteChunk(chunks[i].type, chunks[i].body, chunks[i].size);
  if (status != FlcStatus::ok) return status;

  if (frames == 0) std::memcpy(first.get(), picture, pictureSize);
  std::memcpy(previous.get(), picture, pictureSize);
  lastFrameSize = frameSize;
  if (added) *added = true;
  if (!ring) ++frames;
  return FlcStatus::ok;
}

FlcStatus CFlcEncoder::AddPicture(const uint8_t *picture, const RgbPalette &palette) {
  if (!started) return FlcStatus::noPicture;
  return WriteFrame(picture, frames == 0 ? &palette : nullptr, false);
}

FlcStatus CFlcEncoder::AddPictureWithin(const uint8_t *picture, uint64_t maxFrameBytes, bool *added) {
  *added = false;
  if (!started || frames == 0) return FlcStatus::noPicture;
  return WriteFrame(picture, nullptr, false, maxFrameBytes, added);
}

FlcStatus CFlcEncoder::FitsWithin(const uint8_t *picture, uint64_t maxFrameBytes, bool *fits) {
  *fits = false;
  if (!started || frames == 0) return FlcStatus::noPicture;
  return WriteFrame(picture, nullptr, false, maxFrameBytes, fits, true);
}

FlcStatus CFlcEncoder::AddHold() {
  if (!started || frames == 0) return FlcStatus::noPicture;
  if (failure != FlcStatus::ok) return failure;
  if (frames >= flc::kMaxFrames || Room(flc::kFrameHeaderSize) != FlcStatus::ok) return FlcStatus::full;
  FlcStatus status = WriteFrameHeader(flc::kFrameHeaderSize, 0);
  if (status != FlcStatus::ok) return status;
  lastFrameSize = flc::kFrameHeaderSize;
  ++frames;
  return status;
}

FlcStatus CFlcEncoder::Finish(const RgbPalette &palette, uint32_t speedMs) {
  if (failure != FlcStatus::ok) return failure;
  if (!started || frames == 0) return FlcStatus::noPicture;
  FlcStatus status = WriteFrame(first.get(), nullptr, true);
  if (status != FlcStatus::ok) return status;
  uint8_t paletteBody[4 + sizeof(RgbPalette::rgb)];
  size_t size = flc::EncodeColor256(palette, paletteBody);
  if (!sink.WriteAt(kPaletteOffset, paletteBody, size)) return Fail(FlcStatus::sinkFailed);
  return WriteHeader(speedMs, true);
}
