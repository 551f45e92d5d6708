#include "tools/common/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/common/OutputFileSystem.h"

namespace {

// The longest name a folder entry may have, in bytes, on the systems the
// tools run on.
constexpr size_t kLongestEntryName = 255;

// The work file's template beside target: the target's name and a unique
// ending, the name shortened where the ending would take it past the
// longest entry name (an output named right up to that limit is valid).
std::string WorkTemplate(const std::string &target) {
  static const char kEnding[] = ".XXXXXX";
  const size_t slash = target.find_last_of('/');
  const size_t entry = slash == std::string::npos ? 0 : slash + 1;
  const size_t room = kLongestEntryName - (sizeof kEnding - 1);
  return target.substr(0, entry + std::min(target.size() - entry, room)) + kEnding;
}

// All of `from`, from its start, appended to `to`.
bool CopyBytes(std::FILE *from, std::FILE *to) {
  if (std::fseek(from, 0, SEEK_SET) != 0) return false;
  bool ok = true;
  char chunk[65536];
  size_t got;
  while (ok && (got = std::fread(chunk, 1, sizeof chunk, from)) > 0) ok = std::fwrite(chunk, 1, got, to) == got;
  return ok && !std::ferror(from);
}

}  // namespace

OutputFile::OutputFile(const char *tool, const std::string &path)
    : tool_(tool), path_(path), name_(path == "-" ? "standard output" : path) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::CreateWork() {
  work_ = WorkTemplate(target_);
  file_ = CreateUniqueFile(&work_);
  if (file_) return true;
  work_.clear();
  return Fail("cannot write " + name_);
}

bool OutputFile::Open() {
  if (!Resolve()) return false;
  if (!inPlace_) return CreateWork();
  file_ = path_ == "-" ? stdout : OpenInPlace(target_);
  return file_ || Fail("cannot write " + name_);
}

bool OutputFile::OpenSeekable() {
  if (!Resolve()) return false;
  if (!inPlace_) return CreateWork();
  // A device or a pipe cannot be sought in: the file is made apart and
  // copied to it at the end.
  file_ = CreateScratchFile();
  copyAtCommit_ = file_ != nullptr;
  return file_ || Fail("cannot make a temporary copy of " + name_);
}

bool OutputFile::Write(const uint8_t *data, size_t size) {
  // Cleared so that a short write that sets no errno is not reported with an older call's error.
  errno = 0;
  return size == 0 || std::fwrite(data, 1, size, file_) == size || Fail("cannot write " + name_);
}

bool OutputFile::CopyToTarget() {
  errno = 0;
  if (std::fflush(file_) != 0) return Fail("cannot write " + name_);
  std::FILE *to = path_ == "-" ? stdout : OpenInPlace(target_);
  if (!to) return Fail("cannot write " + name_);
  bool ok = CopyBytes(file_, to);
  ok = (to == stdout ? std::fflush(to) : std::fclose(to)) == 0 && ok;
  return ok || Fail("cannot write " + name_);
}

// The work file's name was taken over while it was written (its bytes never
// went anywhere else): they are copied into a new work file, and the name
// that is no longer ours is left alone.
bool OutputFile::RemakeWork() {
  std::FILE *written = file_;
  file_ = nullptr;
  work_.clear();
  bool ok = CreateWork();
  if (ok) {
    errno = 0;
    ok = (CopyBytes(written, file_) && std::fflush(file_) == 0 && SettleFile(file_, finalMode_)) ||
         Fail("cannot write " + name_);
  }
  std::fclose(written);
  if (ok && !NamesFile(work_, file_)) {
    errno = 0;
    ok = Fail("cannot write " + name_ + ": another program keeps replacing its temporary file");
  }
  return ok;
}

bool OutputFile::FinishWork() {
  errno = 0;
  if (std::fflush(file_) != 0 || !SettleFile(file_, finalMode_)) return Fail("cannot write " + name_);
  if (!NamesFile(work_, file_) && !RemakeWork()) return false;
  std::FILE *file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0 || !ReplaceWithWork(work_, target_)) return Fail("cannot write " + name_);
  work_.clear();
  return true;
}

bool OutputFile::Commit() {
  bool ok;
  errno = 0;
  if (!inPlace_) {
    ok = FinishWork();
  } else if (copyAtCommit_) {
    ok = CopyToTarget();
  } else if (file_ == stdout) {
    ok = std::fflush(stdout) == 0 || Fail("cannot write " + name_);
  } else {
    std::FILE *file = file_;
    file_ = nullptr;
    ok = std::fclose(file) == 0 || Fail("cannot write " + name_);
  }
  Discard();
  return ok;
}

void OutputFile::Discard() {
  // By name only while the name is still the work file's, and once closed
  // (Windows removes no file that is open).
  const bool ours = !work_.empty() && (!file_ || NamesFile(work_, file_));
  if (file_ && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (ours) std::remove(work_.c_str());
  work_.clear();
  copyAtCommit_ = false;
}

bool OutputFile::Fail(const std::string &what) {
  if (errno)
    std::fprintf(stderr, "%s: %s: %s\n", tool_.c_str(), what.c_str(), std::strerror(errno));
  else
    std::fprintf(stderr, "%s: %s\n", tool_.c_str(), what.c_str());
  return false;
}
