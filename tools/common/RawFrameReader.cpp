#include "tools/common/RawFrameReader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include "tools/common/posix/MappingGuard.h"
#endif

CRawFrameReader::CRawFrameReader(size_t bytes) : frameBytes(bytes) {}

CRawFrameReader::~CRawFrameReader() {
  for (Held &h : held) Release(h.frame.load());
  if (ownsFile) std::fclose(file);
}

bool CRawFrameReader::Open(const std::string &path) {
  if (path == "-") {
#ifdef _WIN32
    // Frames are bytes: no text-mode translation of the standard input.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    file = stdin;
    return true;
  }
  file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  ownsFile = true;
#ifndef _WIN32
  struct stat status;
  mappable = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
#endif
  return true;
}

void CRawFrameReader::NoteCutShort(size_t read) {
  cutShort = "the input ends inside frame " + std::to_string(frames + 1) + " (" + std::to_string(read) + " of " +
             std::to_string(frameBytes) + " bytes), which is left out";
}

bool CRawFrameReader::Next(uint8_t *frame) {
  const size_t read = std::fread(frame, 1, frameBytes, file);
  if (read == frameBytes) {
    ++frames;
    return true;
  }
  if (std::ferror(file))
    error = "cannot read the input after frame " + std::to_string(frames) + ": " + std::strerror(errno);
  else if (read > 0)
    NoteCutShort(read);
  return false;
}

// Null where the frame cannot be mapped (the file ends inside it, or the
// system refuses): reading takes over from there, at the same place.
#ifndef _WIN32
const uint8_t *CRawFrameReader::Map(Held &slot) {
  const off_t at = off_t(frames) * off_t(frameBytes);
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || status.st_size - at < off_t(frameBytes)) return nullptr;
  const off_t page = off_t(sysconf(_SC_PAGESIZE));
  const off_t start = at - at % page;
  const size_t bytes = size_t(at - start) + frameBytes;
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;  // here, on the reading thread, not at each first touch
#endif
  void *mapping = mmap(nullptr, bytes, PROT_READ, flags, fileno(file), start);
  if (mapping == MAP_FAILED) return nullptr;
  // Another process may shrink the file while the frame is in use: its
  // pages past the new end then fault, which the guard turns into zeros
  // and a damaged mark for Whole.
  slot.watch = mapping_guard::Watch(mapping, bytes);
  if (slot.watch < 0) {
    munmap(mapping, bytes);
    return nullptr;
  }
  slot.mapping = mapping;
  slot.mappingBytes = bytes;
  slot.frameEnd = int64_t(at) + int64_t(frameBytes);
  const uint8_t *frame = static_cast<const uint8_t *>(mapping) + (at - start);
  slot.frame.store(frame, std::memory_order_release);
  ++frames;
  return frame;
}
#endif

const uint8_t *CRawFrameReader::Take() {
  Held *slot = nullptr;
  for (Held &h : held)
    if (!h.frame) slot = &h;
  if (!slot) {
    error = "more than " + std::to_string(kHeldFrames) + " frames were held at once";
    return nullptr;
  }
#ifndef _WIN32
  if (mappable) {
    if (const uint8_t *frame = Map(*slot)) return frame;
    mappable = false;
    if (fseeko(file, off_t(frames) * off_t(frameBytes), SEEK_SET) != 0) {
      error = "cannot read the input after frame " + std::to_string(frames) + ": " + std::strerror(errno);
      return nullptr;
    }
  }
#endif
  try {
    slot->buffer.resize(frameBytes);
  } catch (const std::bad_alloc &) {
    error = "out of memory for a frame of " + std::to_string(frameBytes) + " bytes";
    return nullptr;
  }
  if (!Next(slot->buffer.data())) return nullptr;
  slot->frame.store(slot->buffer.data(), std::memory_order_release);
  return slot->buffer.data();
}

void CRawFrameReader::Release(const uint8_t *frame) {
  if (!frame) return;
  for (Held &h : held) {
    if (h.frame != frame) continue;
#ifndef _WIN32
    if (h.mapping) {
      mapping_guard::Unwatch(h.watch);
      munmap(h.mapping, h.mappingBytes);
    }
#endif
    h.mapping = nullptr;
    h.frame.store(nullptr, std::memory_order_release);
    return;
  }
}

bool CRawFrameReader::Whole(const uint8_t *frame) const {
  for (const Held &h : held) {
    if (!frame || h.frame.load(std::memory_order_acquire) != frame) continue;
    if (!h.mapping) return true;  // read into the buffer in full
#ifndef _WIN32
    // A shrink that ends inside the frame's last page faults nowhere: the
    // page reads as zeros past the end. The file's size tells that.
    struct stat status;
    return !mapping_guard::Damaged(h.watch) && fstat(fileno(file), &status) == 0 && status.st_size >= h.frameEnd;
#endif
  }
  return false;
}

int64_t CRawFrameReader::TotalFrames() const {
  struct stat status;
  if (!file || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  // Rounds down: 1000 bytes of 300-byte frames count as 3, the cut fourth left out. Standard input
  // redirected from a regular file is counted as well.
  return static_cast<int64_t>(status.st_size / frameBytes);
}
