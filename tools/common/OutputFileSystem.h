// What OutputFile needs of the system beyond the C library: one side for
// POSIX (posix/OutputFile.cpp), one for Windows (windows/OutputFile.cpp),
// each beside its OutputFile::Resolve.
#pragma once
#include <cstdio>
#include <string>

// A new, private file named by nameTemplate with its trailing XXXXXX made
// unique (the name is updated), open for binary writing; nullptr with errno
// set, and nothing left behind, when none can be made.
std::FILE *CreateUniqueFile(std::string *nameTemplate);
// A temporary file's template in the system's temporary directory.
std::string TemporaryFileTemplate();
// An existing device or pipe, opened for writing without truncating it.
std::FILE *OpenInPlace(const std::string &path);
// Puts the finished work file in the target's place in one step, with the
// mode of the file it replaces when one existed. errno is set on failure.
bool ReplaceWithWork(const std::string &work, const std::string &target, bool existed, unsigned existingMode);
