/*
 * Splits a file or standard input into lines, byte by byte, and appends each non-empty one to the
 * caller's list.
 */
#include "tools/common/FrameList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReadFrameList(const std::string &path, std::vector<std::string> *frames, std::string *error) {
  const bool standardInput = path == "-";
  std::FILE *file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot read the frame list " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  const auto endLine = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) frames->push_back(line);
    line.clear();
  };
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') endLine();
    else line.push_back(static_cast<char>(c));
  }
  // A last line without a newline is still pending here; after a final newline nothing is.
  endLine();
  // fgetc gives EOF for an error too. Names read before one stay in *frames.
  const bool failed = std::ferror(file) != 0;
  if (failed) *error = "cannot read the frame list " + path + ": " + std::strerror(errno);
  if (!standardInput) std::fclose(file);
  return !failed;
}
