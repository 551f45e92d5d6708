// What every tool says about itself, the same way: --help prints the usage
// on standard output, --version the module's version, and a bad command
// line gets its reason and the usage on standard error with exit code 2.
#pragma once
#include <string>

enum ToolExit {
  kExitDone = 0,
  kExitFailed = 1,
  kExitUsage = 2,
  // A tool ended by a signal exits with 128 + the signal's number.
  kExitSignalBase = 128
};

bool IsHelpOption(const std::string &argument);
bool IsVersionOption(const std::string &argument);

// A native tool's command line that asks for help or the version (its only
// argument), or that is empty (the usage on standard error): answered, with
// *exitCode set. False for any other command line.
bool AnswerInformation(int argc, const char *const *argv, const char *tool, const char *usage, int *exitCode);

// Each returns the exit code to leave with.
int ShowHelp(const char *usage);
int ShowVersion(const char *tool);
int UsageError(const char *tool, const std::string &reason, const char *usage);
