/*
 * Writes a tool's output through one stdio stream: Open picks the target, Write appends to it, and
 * Commit closes it and, for a temporary, renames it into place. Destroying the object before
 * Commit closes the stream and removes the temporary.
 */
#include "tools/gifjoin/OutputFile.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

OutputFile::OutputFile(const char *path) : path_(path), temp_(std::string(path) + ".XXXXXX"), file_(nullptr) {}

OutputFile::~OutputFile() {
  if (file_) {
    std::fclose(file_);
    if (!temp_.empty())
      std::remove(temp_.c_str());
  }
}

bool OutputFile::Open() {
  struct stat existing;
  if (stat(path_, &existing) == 0 && !S_ISREG(existing.st_mode)) {
    temp_.clear();
    file_ = std::fopen(path_, "wb");
    return file_ || Fail();
  }
  // mkstemp replaces the X's in temp_ itself, so temp_ then holds the name to rename or remove.
  int fd = mkstemp(&temp_[0]);
  if (fd >= 0)
    file_ = fdopen(fd, "wb");
  if (!file_) {
    if (fd >= 0) {
      close(fd);
      std::remove(temp_.c_str());
    }
    return Fail();
  }
  return true;
}

bool OutputFile::Write(const ByteBuffer &bytes) {
  return bytes.Size() == 0 || std::fwrite(bytes.Data(), 1, bytes.Size(), file_) == bytes.Size() || Fail();
}

bool OutputFile::Commit() {
  FILE *f = file_;
  file_ = nullptr;
  if (temp_.empty())
    return std::fclose(f) == 0 || Fail();
  // mkstemp's files are private to their owner; give the output the mode a
  // newly created file would have.
  mode_t mask = umask(0);
  // umask can be read only by setting it, so it is put back at once; 022 makes the mode 0644.
  umask(mask);
  bool ok = fchmod(fileno(f), 0666 & ~mask) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp_.c_str(), path_) != 0) {
    int error = errno;
    std::remove(temp_.c_str());
    errno = error;
    return Fail();
  }
  return true;
}

bool OutputFile::Fail() {
  std::fprintf(stderr, "gifjoin: cannot write %s: %s\n", path_, std::strerror(errno));
  return false;
}
