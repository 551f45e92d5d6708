// The Windows side of writing a file so that none is lost: a temporary made
// once beside the output (or in the temporary folder), written only through
// its handle, then moved over the output in one step. The host and the
// tools' OutputFile share it; names are UTF-16.
#pragma once

#include <cstdio>
#include <string>

#include <windows.h>

// A new file of a unique name in `folder` ("" for the current one, else
// with its separator), never one that was there, open for reading and
// writing and shared with readers alone, so that no one renames or deletes
// it while it is open. It goes with its last handle, however the process
// ends (killed included), until KeepWorkFile. `flags` are added to the
// creation's flags and attributes (FILE_ATTRIBUTE_TEMPORARY).
// INVALID_HANDLE_VALUE, with the last error set, when none can be made.
HANDLE CreateWorkFile(const std::wstring &folder, DWORD flags, std::wstring *name);
// Makes the work file outlive its handle, before it is put in place (and
// before its name is looked up: the system opens no file that is to go).
bool KeepWorkFile(HANDLE file);
// Closes the work file and removes it: through its handle, or by name
// while the name is still its own where the system cannot.
void RemoveWorkFile(const std::wstring &name, HANDLE file);
// Whether `name` still names the open file: one who may write the folder
// could have moved it and put something else there.
bool NamesFile(const std::wstring &name, HANDLE file);
// Puts the closed work file in the target's place in one step, and that
// step on the disk; false with the last error set.
bool ReplaceWithWorkFile(const std::wstring &work, const std::wstring &target);
// A C stream that owns the handle ("rb" reads, "w+b" writes and reads);
// null, with the handle closed, when none can be made.
std::FILE *StreamOnHandle(HANDLE file, const char *mode);
// The system's temporary folder, with its separator ("" when it has none).
std::wstring TemporaryFolder();
