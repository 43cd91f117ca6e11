// The file service: one file at a time, named without a directory, read and
// written in whole records. Every operation returns 0 or an error number: the
// system's errno, or ReadFault / WriteFault when a record does not go through
// whole. An open interrupted by a signal is tried again.
//
// Runs that share a file take turns with an advisory lock (flock) on the file
// itself: writers hold it alone, readers together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "counted_string.h"

constexpr int ReadFault = 100;   // a record could not be read whole
constexpr int WriteFault = 101;  // a record could not be written whole

// Opens an existing file for reading and writing.
int OpenFile(const CountedString& name, int& handle);
// Creates a new, empty file and opens it for writing. Never empties or
// follows anything: EEXIST when anything at all has the name, a dangling
// symbolic link included.
int CreateFile(const CountedString& name, int& handle);
// Waits until no writer holds the open file's lock, then shares it with
// other readers until the file is closed.
int LockForReading(int handle);
// Opens the file the name holds now for reading and writing and waits until
// this run alone holds its lock (kept until the file is closed). When the
// name was replaced while waiting it opens the new file and waits again;
// when there is no file it creates one, empty.
int OpenForWriting(const CountedString& name, int& handle);
// atEnd is true when the position has reached the file's length.
int AtEndOfFile(int handle, bool& atEnd);
int ReadRecord(int handle, void* record, size_t size);
int CloseFile(int handle);

// Puts data in place of the contents of the file that handle holds open for
// writing, under its lock. The data goes to the temporary file <name>.new
// (one left by a run that crashed is removed first), reaches the disk, takes
// the old file's permission bits and is renamed over it, and the folder is
// synced: a failure leaves the old file whole. Where the folder refuses the
// temporary file for lack of permission, the file is rewritten in place
// instead, its room claimed before the first byte changes.
int ReplaceFile(const CountedString& name, int handle, const void* data, size_t size);

// --- For the tests ---------------------------------------------------------

// The opens of files from now on: the one numbered nth (1 is the next) fails
// once with error, as a fault of the system would; 0 forgets the fault.
void FailOpenForTest(int nth, int error);
