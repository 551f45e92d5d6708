/*
 * Answers help and version requests and reports usage errors, turning each into an exit code.
 * AnswerInformation handles the command lines that need no real work, and a false result tells the
 * tool to go on parsing.
 */
#include "tools/common/ToolCommand.h"

#include <cstdio>

#include "animux/Version.h"

bool IsHelpOption(const std::string &argument) { return argument == "-h" || argument == "--help"; }

bool IsVersionOption(const std::string &argument) { return argument == "--version"; }

int ShowHelp(const char *usage) {
  std::fputs(usage, stdout);
  // Output is buffered, so a full disk or closed pipe may show only at this flush.
  return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

int ShowVersion(const char *tool) {
  std::printf("%s %s\n", tool, ANIMUX_VERSION_TEXT);
  return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

int UsageError(const char *tool, const std::string &reason, const char *usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool, reason.c_str(), usage);
  return kExitUsage;
}

bool AnswerInformation(int argc, const char *const *argv, const char *tool, const char *usage, int *exitCode) {
  if (argc <= 1) {
    std::fputs(usage, stderr);
    *exitCode = kExitUsage;
  } else if (argc == 2 && IsHelpOption(argv[1])) {
    *exitCode = ShowHelp(usage);
  } else if (argc == 2 && IsVersionOption(argv[1])) {
    *exitCode = ShowVersion(tool);
  } else {
    // *exitCode is left unset here.
    return false;
  }
  return true;
}
