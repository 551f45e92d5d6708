/*
 * Walks the chunks of a RIFF WAVE file up to the sample data, then hands the samples out in whole
 * blocks. Open must succeed before Read, since it stores the block size that Read divides by and
 * leaves the file positioned at the first sample. The count of bytes left, set by Open and lowered
 * by Read, keeps chunks after the data from being read as sound.
 */
#include "tools/flcenc/WavReader.h"

#include <cerrno>
#include <cstring>

namespace {

const uint16_t kFormatPcm = 1;
const uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUID of extensible PCM begins with the PCM tag.
const uint8_t kPcmSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                       0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian whatever the host: bytes 44 AC give 0xAC44, which is 44100.
uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t *p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Moves past a chunk's body: a size of 5 skips 6 bytes.
bool Skip(std::FILE *file, uint32_t bytes) {
  // Chunks are padded to an even size.
  return std::fseek(file, static_cast<long>(bytes + (bytes & 1)), SEEK_CUR) == 0;
}

}  // namespace

// Also closes the file after an Open that failed beyond fopen.
CWavReader::~CWavReader() {
  if (file_) std::fclose(file_);
}

bool CWavReader::Open(const std::string &path, std::string *error) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t riff[12];
  if (std::fread(riff, 1, sizeof riff, file_) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    *error = path + " is not a WAV file";
    return false;
  }
  bool haveFormat = false;
  for (;;) {
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, file_) != sizeof header) {
      *error = path + (haveFormat ? " has no data chunk" : " has no format chunk");
      return false;
    }
    const uint32_t size = U32(header + 4);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      uint8_t format[40] = {};
      // Reads at most the 40 bytes used here and seeks over the rest with its padding: a size of
      // 41 reads 40 and skips 2.
      const uint32_t kept = size < sizeof format ? size : sizeof format;
      if (size < 16 || std::fread(format, 1, kept, file_) != kept ||
          std::fseek(file_, static_cast<long>(size - kept + (size & 1)), SEEK_CUR) != 0) {
        *error = path + " has a broken format chunk";
        return false;
      }
      const uint16_t tag = U16(format);
      // The sub-format fills bytes 24 to 39, so a shorter chunk cannot be extensible PCM.
      const bool extensiblePcm = tag == kFormatExtensible && size >= 40 && U16(format + 24) == kFormatPcm &&
                                 std::memcmp(format + 26, kPcmSubFormatTail, sizeof kPcmSubFormatTail) == 0;
      channels_ = U16(format + 2);
      sampleRate_ = U32(format + 4);
      blockAlign_ = U16(format + 12);
      bitsPerSample_ = U16(format + 14);
      // A block size or sample rate of 0 must not get through: Read takes remainders by the first,
      // and callers divide by the second.
      if ((tag != kFormatPcm && !extensiblePcm) || channels_ == 0 || sampleRate_ == 0 || bitsPerSample_ == 0 ||
          blockAlign_ == 0) {
        *error = path + " is not integer PCM (only PCM audio passes through the export)";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!haveFormat) {
        *error = path + " has its data before its format";
        return false;
      }
      // A writer that could not seek back leaves 0 or 0xFFFFFFFF.
      dataLeft_ = (size == 0 || size == 0xFFFFFFFFu) ? UINT64_MAX : size;
      return true;
    } else if (!Skip(file_, size)) {
      *error = path + " ends inside a chunk";
      return false;
    }
  }
}

size_t CWavReader::Read(uint8_t *buffer, size_t bytes) {
  // A request smaller than one block becomes 0, which looks like the end of the data.
  bytes -= bytes % blockAlign_;
  // With 10 bytes left and blocks of 4, a large request reads 8; the next finds 2 left and reads
  // none.
  if (bytes > dataLeft_) bytes = static_cast<size_t>(dataLeft_ - dataLeft_ % blockAlign_);
  const size_t read = std::fread(buffer, 1, bytes, file_);
  // A file cut off inside a block loses that partial block. With an unknown length, this short
  // read is what ends the data.
  const size_t whole = read - read % blockAlign_;
  dataLeft_ -= read;
  return whole;
}
