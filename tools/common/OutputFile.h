// A tool's output, so that no run loses or corrupts a file:
// - "-" is standard output;
// - a symbolic link is followed and its target written;
// - a regular file (or a new one) is written as a temporary file beside it,
//   made once (exclusively) and written only through what made it, flushed
//   to the disk and then renamed over the output, so a failed, interrupted
//   or crashed run leaves the old file (or none); the output keeps the old
//   file's mode, a new one gets 0666 less the umask;
// - a device or a pipe is written in place, never replaced;
// - an existing file that is read-only is refused, not replaced.
// Failures are reported on stderr, once, with the tool's name. The system's
// part (OutputFileSystem.h and Resolve) is in posix/ and windows/; on
// Windows names have no links and no pipes: "-" and the temporary file
// beside the output are what holds there. Nothing reopens the temporary by
// name: a writer that needs a name is given its stream instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class OutputFile {
 public:
  OutputFile(const char *tool, const std::string &path);
  ~OutputFile();  // discards what was not committed
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // For writers that write in order: Write() goes to the output.
  bool Open();
  // For writers that seek and read back: they write Seekable(), an empty
  // file open for writing and reading (beside the output, or a private
  // nameless copy in the temporary directory for standard output, a device
  // or a pipe); Commit() puts its bytes in place.
  bool OpenSeekable();
  std::FILE *Seekable() const { return file_; }

  bool Write(const uint8_t *data, size_t size);
  // Closes the output and puts it in place.
  bool Commit();
  // Leaves the output as it was before the run (as far as it can: a device
  // or pipe keeps what it was given).
  void Discard();

  // How messages name the output.
  const std::string &Name() const { return name_; }

 private:
  bool Resolve();
  bool Fail(const std::string &what);
  bool CreateWork();
  bool CopyToTarget();
  bool FinishWork();
  bool RemakeWork();

  std::string tool_;
  std::string path_;
  std::string name_;
  std::string target_;       // the file that is written, links followed
  bool inPlace_ = false;     // standard output, a device or a pipe
  bool copyAtCommit_ = false;  // in place, from a copy made apart
  unsigned finalMode_ = 0;   // the old file's mode, or a new file's
  std::string work_;         // the temporary file beside the output, if any
  std::FILE *file_ = nullptr;
};
