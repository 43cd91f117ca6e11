// The file service: one file at a time, named without a directory, read and
// written in whole records. Every operation returns 0 or an error number: the
// system's errno, or ReadFault / WriteFault when a record does not go through
// whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "counted_string.h"

constexpr int ReadFault = 100;   // a record could not be read whole
constexpr int WriteFault = 101;  // a record could not be written whole

// Opens an existing file for reading and writing.
int OpenFile(const CountedString& name, int& handle);
// Creates the file, or empties an existing one, and opens it for writing.
int CreateFile(const CountedString& name, int& handle);
// atEnd is true when the position has reached the file's length.
int AtEndOfFile(int handle, bool& atEnd);
int ReadRecord(int handle, void* record, size_t size);
int CloseFile(int handle);

// Puts data in place of the file's contents, all or nothing: the data goes to
// a new file beside it, reaches the disk and is renamed over the old one, which
// keeps its permission bits. On a failure the old file is left as it was.
int ReplaceFile(const CountedString& name, const void* data, size_t size);
