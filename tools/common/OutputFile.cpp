/*
 * Sends a tool's output either straight to its destination or through a work file that takes its
 * place on commit. Resolve runs first in both opening calls and settles which way applies. Open
 * leaves a stream for Write, whereas OpenNamed leaves only a closed work file for the caller to
 * fill by name. Commit finishes either kind, and the destructor discards whatever is still
 * pending.
 */
#include "tools/common/OutputFile.h"

#include <cerrno>
#include <cstring>

#include "tools/common/OutputFileSystem.h"

OutputFile::OutputFile(const char *tool, const std::string &path)
    : tool_(tool), path_(path), name_(path == "-" ? "standard output" : path) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open() {
  if (!Resolve()) return false;
  if (inPlace_) {
    file_ = path_ == "-" ? stdout : OpenInPlace(target_);
    return file_ || Fail("cannot write " + name_);
  }
  // Beside the target, so that both names are in one directory and a rename can replace the old
  // file in one step.
  work_ = target_ + ".XXXXXX";
  file_ = CreateUniqueFile(&work_);
  if (!file_) {
    work_.clear();
    return Fail("cannot write " + name_);
  }
  return true;
}

bool OutputFile::OpenNamed() {
  if (!Resolve()) return false;
  // A device or a pipe cannot be sought in: the file is made apart and
  // copied to it at the end.
  work_ = inPlace_ ? TemporaryFileTemplate() : target_ + ".XXXXXX";
  std::FILE *made = CreateUniqueFile(&work_);
  if (!made) {
    work_.clear();
    return Fail("cannot write " + name_);
  }
  std::fclose(made);
  return true;
}

bool OutputFile::Write(const uint8_t *data, size_t size) {
  // Cleared so that a short write that sets no errno is not reported with an older call's error.
  errno = 0;
  return size == 0 || std::fwrite(data, 1, size, file_) == size || Fail("cannot write " + name_);
}

bool OutputFile::CopyWorkToTarget() {
  std::FILE *from = std::fopen(work_.c_str(), "rb");
  if (!from) return Fail("cannot read back " + work_);
  const bool toStandardOutput = path_ == "-";
  std::FILE *to = toStandardOutput ? stdout : OpenInPlace(target_);
  if (!to) {
    std::fclose(from);
    return Fail("cannot write " + name_);
  }
  bool ok = true;
  char chunk[65536];
  size_t got;
  while (ok && (got = std::fread(chunk, 1, sizeof chunk, from)) > 0) ok = std::fwrite(chunk, 1, got, to) == got;
  ok = ok && !std::ferror(from);
  // The flush or close comes before "&& ok" so that it runs even after a failed copy; it also
  // brings out errors of bytes still buffered.
  ok = (toStandardOutput ? std::fflush(to) : std::fclose(to)) == 0 && ok;
  std::fclose(from);
  return ok || Fail("cannot write " + name_);
}

bool OutputFile::Commit() {
  std::FILE *file = file_;
  // Commit now owns the stream; with file_ empty, the later Discard cannot close it a second time.
  file_ = nullptr;
  if (file == stdout) return std::fflush(stdout) == 0 || Fail("cannot write " + name_);
  if (file && inPlace_) return std::fclose(file) == 0 || Fail("cannot write " + name_);
  errno = 0;
  // After OpenNamed there is no stream to close, and the work file is used as the caller left it.
  bool ok = !file || std::fclose(file) == 0;
  if (!ok) {
    Fail("cannot write " + name_);
  } else if (inPlace_) {
    ok = CopyWorkToTarget();
  } else {
    ok = ReplaceWithWork(work_, target_, existed_, existingMode_) || Fail("cannot write " + name_);
    // The work file now bears the target's name, so Discard has nothing to remove. After a failure
    // work_ stays set and Discard deletes the file.
    if (ok) work_.clear();
  }
  Discard();
  return ok;
}

void OutputFile::Discard() {
  if (file_ && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (!work_.empty()) std::remove(work_.c_str());
  work_.clear();
}

bool OutputFile::Fail(const std::string &what) {
  std::fprintf(stderr, "%s: %s: %s\n", tool_.c_str(), what.c_str(), std::strerror(errno));
  return false;
}
