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
// when there is no file it creates one, empty. The backend is told that a
// writer's turn begins before the open and that it ends when the file is
// closed, or at once when the open fails.
int OpenForWriting(const CountedString& name, int& handle);
// atEnd is true when the position has reached the file's length.
int AtEndOfFile(int handle, bool& atEnd);
int ReadRecord(int handle, void* record, size_t size);
int CloseFile(int handle);

// Puts data in place of the contents of the file that handle holds open for
// writing, under its lock. The data goes to a file of the save's own: an
// unnamed one (O_TMPFILE) where the file system makes them, else one named
// ".<name>.XXXXXX" (six letters or digits) made with O_EXCL beside it. It
// reaches the disk with the old file's permission bits when that was a
// regular file (else the umask's for a new file), takes such a name if it
// had none, is renamed over the old file, and the folder is synced: a failure
// leaves the old file whole and removes what it made. Regular files of this
// user under those names are what a killed save left, and go first; nothing
// else in the folder is touched. Where the folder refuses the new file for
// lack of permission, the file is rewritten in place instead, its room
// claimed before the first byte changes.
int ReplaceFile(const CountedString& name, int handle, const void* data, size_t size);

// The name of the record this writer's turn puts in the table, as the name
// entry took it, told by the table's code before the file is closed; empty
// when the turn puts none in (each turn starts without one).
void NoteTurnRecordName(const CountedString& name);

// --- For the backends ------------------------------------------------------

// The record's name, for BackendWriterTurnEnds: the page keeps the last name
// entered, for its gamepads' name button.
const CountedString& TurnRecordName();
// As at start-up: a writer's file still open is closed and its turn ended
// (ResetServices).
void ResetFiles();

// --- For the tests ---------------------------------------------------------

// The opens of files from now on: the one numbered nth (1 is the next) fails
// once with error, as a fault of the system would; 0 forgets the fault.
void FailOpenForTest(int nth, int error);

// The steps of ReplaceFile, each told to the hook before it is taken.
enum class SaveStep : uint8_t {
    Unnamed,     // the open of an unnamed file
    Named,       // the creation of a named file (each name tried)
    Write,       // the table written
    Sync,        // the mode given and the file synced
    Link,        // the unnamed file given a name (each name tried)
    Rename,      // the rename over the old file
    SyncFolder,  // the folder synced
};
// Returns 0 to let the step go on, or the error it fails with.
using SaveStepHook = int (*)(SaveStep step);
// The hook from now on; nullptr for none.
void SetSaveStepHookForTest(SaveStepHook hook);
