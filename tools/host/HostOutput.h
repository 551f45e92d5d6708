// The file a host job writes, so that no run loses the file that was there:
// the filters write a temporary file made once beside the output, which
// replaces the output, flushed, only when the job has made something.
// Standard output ("-"), a device or a pipe is never replaced: the
// temporary, in the system's temporary folder, is copied into it then. A
// failed or empty job removes the temporary and leaves the old file as it
// was.
// Failures come back as messages that name the output and the cause.
#pragma once

#include <string>

#include "platform/win32/Win32.h"

class CHostOutput {
 public:
  explicit CHostOutput(const std::wstring &path);
  ~CHostOutput();  // removes the temporary unless committed
  CHostOutput(const CHostOutput &) = delete;
  CHostOutput &operator=(const CHostOutput &) = delete;

  // Refuses a directory or a read-only file and makes the temporary;
  // false with a message.
  bool Create(std::string *error);
  // The temporary's name, for the filters: its own part is plain ASCII, and
  // so is its folder's when the code page cannot spell the output's.
  const std::wstring &WorkPath() const { return work_; }
  // Whether the filters wrote anything.
  bool HasBytes() const;
  // Flushes the temporary and puts it in place of the output (or copies it
  // into standard output, the device or the pipe); false with a message.
  bool Commit(std::string *error);

  // How messages name the output (UTF-8).
  const std::string &Name() const { return name_; }

 private:
  bool CopyInPlace(std::string *error);

  std::wstring path_;
  std::string name_;
  // Standard output, a device or a pipe: written once complete, in place.
  bool inPlace_;
  std::wstring work_;
  bool committed_ = false;
};

// "cannot write NAME: the disk is full", with the cause in words where it
// is a common one, else the code and the system's text.
std::string WriteFailure(const std::string &name, HRESULT hr);
