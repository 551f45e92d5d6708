// Reads the PCM samples of a RIFF WAVE file, chunk by chunk.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class CWavReader {
 public:
  CWavReader() = default;
  ~CWavReader();
  CWavReader(const CWavReader &) = delete;
  CWavReader &operator=(const CWavReader &) = delete;

  // Opens the file and finds its format and data. False, with a message,
  // for a file that is not integer PCM WAVE.
  bool Open(const std::string &path, std::string *error);

  uint32_t SampleRate() const { return sampleRate_; }
  uint16_t Channels() const { return channels_; }
  uint16_t BitsPerSample() const { return bitsPerSample_; }
  // Bytes of one sample of every channel.
  uint16_t BlockAlign() const { return blockAlign_; }

  // Up to `bytes` bytes of whole sample frames; 0 at the end of the data.
  // A data chunk of unknown length (as a pipe writer leaves it) runs to the
  // end of the file.
  size_t Read(uint8_t *buffer, size_t bytes);

 private:
  std::FILE *file_ = nullptr;
  uint32_t sampleRate_ = 0;
  uint16_t channels_ = 0;
  uint16_t bitsPerSample_ = 0;
  uint16_t blockAlign_ = 0;
  uint64_t dataLeft_ = 0;
};
