// The output file of a tool: written to a temporary file beside it that
// replaces it only when everything was written, so that a failure never
// leaves a half-written file. An output that exists and is not a regular
// file (a device, a pipe) is written in place: a rename would replace it.
// Failures are reported on stderr.
#pragma once
#include <cstdio>
#include <string>

#include "support/ByteBuffer.h"

class OutputFile {
public:
  explicit OutputFile(const char *path);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  bool Open();
  bool Write(const ByteBuffer &bytes);
  // Closes the file and puts it in place.
  bool Commit();

private:
  bool Fail();

  const char *path_;
  std::string temp_;  // empty when written in place
  FILE *file_;
};
