#pragma once
// Opening the files the operator names, so that a name that is no regular
// file cannot hang the program. A FIFO blocks an open for reading until a
// writer comes, and one for writing until a reader comes; a device may never
// end. Every open here is made without blocking and checked before anything
// is read or written; a name swapped between a check and the open cannot
// get round it either.

#include <cstdio>
#include <string>

namespace orvik::files {

// Opens an existing file for reading (binary). Anything but a regular file
// is refused: FileError(Open, path, kNotARegularFile); a failed open throws
// FileError(Open) with the system's reason.
std::FILE* OpenRegularFile(const std::string& path);

// Makes sure `path` names a regular file that can be opened for reading
// (the same refusals as OpenRegularFile), without reading it.
void RequireRegularFile(const std::string& path);

// Creates or empties a file for writing (binary). A FIFO or a socket of that
// name is refused: FileError(Create, path, kNotARegularFile); a device such
// as /dev/null is written as before. A failed open throws FileError(Create).
std::FILE* CreateOutputFile(const std::string& path);

}  // namespace orvik::files
