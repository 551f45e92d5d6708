// What OutputFile needs of the system beyond the C library: one side for
// POSIX (posix/OutputFile.cpp), one for Windows (windows/OutputFile.cpp),
// each beside its OutputFile::Resolve. Each sets errno when it fails.
#pragma once
#include <cstdio>
#include <string>

// A new, private file named by nameTemplate with its trailing XXXXXX made
// unique (the name is updated), open for binary writing and reading;
// nullptr, with nothing left behind, when none can be made. (Windows keeps
// the template's folder and names the file itself.)
std::FILE *CreateUniqueFile(std::string *nameTemplate);
// A new, private file in the system's temporary directory that no name
// reaches and that goes when it is closed, open for writing and reading.
std::FILE *CreateScratchFile();
// A temporary file's template in the system's temporary directory (POSIX,
// for its scratch file: Windows names its own).
std::string TemporaryFileTemplate();
// An existing device or pipe, opened for writing without truncating it.
std::FILE *OpenInPlace(const std::string &path);
// The mode a new file gets (0666 less the umask where there is one).
unsigned NewFileMode();
// Gives the flushed file `mode` and puts its bytes on the disk.
bool SettleFile(std::FILE *file, unsigned mode);
// Whether `name` still names the open file: anyone who may write the
// directory could have put something else there.
bool NamesFile(const std::string &name, std::FILE *file);
// Puts the closed work file in the target's place in one step, and that
// step on the disk.
bool ReplaceWithWork(const std::string &work, const std::string &target);
