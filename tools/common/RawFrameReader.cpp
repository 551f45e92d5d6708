#include "tools/common/RawFrameReader.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

CRawFrameReader::CRawFrameReader(size_t bytes) : frameBytes(bytes) {}

CRawFrameReader::~CRawFrameReader() {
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
  return true;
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
    cutShort = "the input ends inside frame " + std::to_string(frames + 1) + " (" + std::to_string(read) + " of " +
               std::to_string(frameBytes) + " bytes), which is left out";
  return false;
}

int64_t CRawFrameReader::TotalFrames() const {
  struct stat status;
  if (!file || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<int64_t>(status.st_size / frameBytes);
}
