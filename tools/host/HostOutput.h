// The file a host job writes, so that no run loses the file that was there:
// the filters write a temporary file made once beside the output, through
// its handle alone (nothing reopens it by name), which replaces the output,
// flushed, only when the job has made something.
// Standard output ("-"), a device or a pipe is never replaced: the
// temporary, in the system's temporary folder, is copied into it then. A
// failed or empty job removes the temporary and leaves the old file as it
// was.
// Failures come back as messages that name the output and the cause.
#pragma once

#include <cstdio>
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
  // The temporary, open for reading and writing, for the filters to write
  // through duplicates of it.
  HANDLE File() const { return file_; }
  // Whether the filters wrote anything.
  bool HasBytes() const;
  // What the filters wrote: a stream from its start on a duplicate of the
  // handle, for the caller to close; null when none can be made.
  std::FILE *ReadBack() const;
  // Flushes the temporary and puts it in place of the output (or copies it
  // into standard output, the device or the pipe); false with a message.
  bool Commit(std::string *error);

  // How messages name the output (UTF-8).
  const std::string &Name() const { return name_; }

 private:
  bool CopyInPlace(std::string *error);
  // A new temporary beside the output with the bytes of the one whose name
  // was taken over; S_OK or the failure.
  HRESULT RemakeWork();

  std::wstring path_;
  std::string name_;
  // Standard output, a device or a pipe: written once complete, in place,
  // from a temporary that goes when it is closed.
  bool inPlace_;
  std::wstring work_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// "cannot write NAME: the disk is full", with the cause in words where it
// is a common one, else the code and the system's text.
std::string WriteFailure(const std::string &name, HRESULT hr);
