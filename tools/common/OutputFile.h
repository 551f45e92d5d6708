// A tool's output, so that no run loses or corrupts a file:
// - "-" is standard output;
// - a symbolic link is followed and its target written;
// - a regular file (or a new one) is written as a temporary file beside it
//   that replaces it only once everything is written, so a failed or
//   interrupted run leaves the old file (or none);
// - a device or a pipe is written in place, never replaced;
// - an existing file that is read-only is refused, not replaced.
// Failures are reported on stderr, once, with the tool's name. The system's
// part (OutputFileSystem.h and Resolve) is in posix/ and windows/; on
// Windows names have no links and no pipes: "-" and the temporary file
// beside the output are what holds there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class OutputFile {
 public:
  // What a temporary file's name adds to the output's (".XXXXXX").
  static constexpr size_t kWorkSuffixLength = 7;

  OutputFile(const char *tool, const std::string &path);
  ~OutputFile();  // discards what was not committed
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // For writers that write in order: Write() goes to the output.
  bool Open();
  // For writers that open a file by name and seek in it: they write
  // WorkPath(), a regular file; Commit() puts its bytes in place.
  bool OpenNamed();
  const std::string &WorkPath() const { return work_; }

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
  bool CopyWorkToTarget();

  std::string tool_;
  std::string path_;
  std::string name_;
  std::string target_;       // the file that is written, links followed
  bool inPlace_ = false;     // standard output, a device or a pipe
  bool existed_ = false;
  unsigned existingMode_ = 0;
  std::string work_;         // the temporary file, if any
  std::FILE *file_ = nullptr;
};
