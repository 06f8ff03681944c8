#pragma once
// Opening the files the operator names, so that a name that is no regular
// file cannot hang the program. A FIFO blocks an open for reading until a
// writer comes, and one for writing until a reader comes; a device may never
// end. Every open here is made without blocking and checked before anything
// is read or written; a name swapped between a check and the open cannot
// get round it either.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "files/FileError.h"

namespace orvik::files {

// Opens an existing file for reading (binary). Anything but a regular file
// is refused: FileError(Open, path, kNotARegularFile); a failed open throws
// FileError(Open) with the system's reason.
std::FILE* OpenRegularFile(const std::string& path);

// Moves an open file to `offset` bytes from its start, past 2 GiB too.
// False, with errno set, when that fails.
bool SeekFile(std::FILE* file, std::uint64_t offset);

// The size of the file `path` in bytes; -1 when it cannot be looked at.
long long FileSize(const std::string& path);

// The bytes from the position of an open regular file to its end (0 at or
// past it); nothing for anything else (a pipe) or when it cannot be told.
// A hint for reserving memory: a file may grow or shrink meanwhile.
std::optional<std::uint64_t> BytesLeft(std::FILE* file);

// Creates or empties a file for writing (binary). A FIFO or a socket of that
// name is refused: FileError(Create, path, kNotARegularFile); a device such
// as /dev/null is written as before. A failed open throws FileError(Create).
std::FILE* CreateOutputFile(const std::string& path);

// Opens a file for appending, created when missing, without waiting: a
// FIFO that nobody reads fails at once (ENXIO) instead of blocking the
// program. Any other kind of file is taken as it is. nullptr with errno set
// on failure, as std::fopen.
std::FILE* OpenForAppending(const std::string& path);

// What a name stands for now. Links are followed; a name that leads nowhere
// (a link loop, a file used as a folder, a device that cannot be asked)
// throws FileError(`action`) with the reason, only a missing file is
// Missing. On Windows the open handle's type decides, so that device names
// (NUL, CON, COM3, \\.\pipe\...), which answer in every folder and have no
// status the C runtime would give, are Other.
enum class PathKind { Missing, File, Folder, Other };
PathKind KindOfPath(const std::string& path, FileAction action);

#ifdef _WIN32
// The errno value nearest to the reason the last Win32 call gave.
int ErrnoOfLastError();
#endif

// Creates or empties one of the program's working files (binary, for
// writing). Only a regular file, or none, may stand at `path`: the last
// name is not followed when it is a symbolic link (FileError(Create, path,
// kSymbolicLink)), and a FIFO, a device, a socket or a folder is refused
// before anything is written (kNotARegularFile; a folder: EISDIR). So a
// download never writes through a link into another file, and never waits
// on a FIFO while it holds the port.
std::FILE* CreateWorkingFile(const std::string& path);

}  // namespace orvik::files
