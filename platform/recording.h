// Recordings of a session: what the program read at its start (the date and
// time of day, the score table) and every keystroke with the virtual time at
// which it entered the keyboard queue. The format is plain text, described
// in docs/recording.md. The window writes recordings; both programs replay
// them, key for key at the recorded virtual times, so a replay shows the same
// screens at the same times as the session did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 16 bytes: a recording at its limit of keys holds them in 1.9 MB.
struct RecordedKey {
    int64_t us;  // virtual time
    uint8_t ch;
    uint8_t scan;
    uint32_t line = 0;  // its line in the recording, for messages
};

struct Recording {
    int64_t startDays = 0;       // days since 1970-01-01
    int64_t startTodUs = 0;      // time of day in microseconds
    bool hasTable = false;       // false: there was no score table
    bool tableUnusable = false;  // with !hasTable: one the game would leave alone
    std::string table;           // its bytes
    std::vector<RecordedKey> keys;
    int64_t closeUs = -1;  // when the window was closed; -1 when it was not
};

// A larger score table is not recorded.
constexpr size_t MaxRecordedTable = 1 << 20;

// The first line of a recording in the one format this program reads and
// writes.
inline constexpr char kRecordingMagic[] = "fourfall recording 1";

// What the reader takes (docs/recording.md). The longest session a player
// could record, hours of fast play, fits with room to spare, and the largest
// recording it takes replays headless in seconds and in little memory.
struct RecordingLimits {
    size_t bytes = 8u << 20;                 // of the whole file
    size_t keys = 120000;                    // 6.7 hours at 5 keys a second
    size_t lineBytes = 4096;                 // of a line, its end aside
    int64_t lastUs = 48LL * 3600 * 1000000;  // 48 hours: no key or close later
};
constexpr RecordingLimits kRecordingLimits{};

// A recording read as it comes, piece by piece: StartReading, then
// ReadRecordingPiece for each piece in order (false once the text is
// refused: the rest need not be read), then EndReading, which gives the
// verdict; false with "line N: what is wrong". The same text gives the same
// recording or the same error however it is cut into pieces.
struct RecordingReader {
    Recording* out = nullptr;
    RecordingLimits limits;
    std::string line;  // the line read so far
    uint32_t lineNumber = 1;
    size_t bytes = 0;
    int stage = 0;
    size_t tableSize = 0;
    int64_t lastUs = 0;
    bool failed = false;
    std::string error;
};
void StartReading(RecordingReader& reader, Recording& out,
                  const RecordingLimits& limits = kRecordingLimits);
bool ReadRecordingPiece(RecordingReader& reader, std::string_view piece);
bool EndReading(RecordingReader& reader, std::string& error);

// Parses a recording; false with "line N: what is wrong".
bool ParseRecording(std::string_view text, Recording& out, std::string& error,
                    const RecordingLimits& limits = kRecordingLimits);
// The text of a recording, as the window writes it; ParseRecording reads it
// back as r.
std::string FormatRecording(const Recording& r);
// Reads and parses a file as it reads it: a regular file only, opened
// without waiting (a FIFO is refused at once), its size checked before it
// is read. False with "FILE: ..." or "FILE line N: ...", one line that
// quotes the file's text only in short excerpts, escaped (PrintableExcerpt).
bool LoadRecording(const std::string& path, Recording& out, std::string& error,
                   const RecordingLimits& limits = kRecordingLimits);

// Text from a file, safe to print on a terminal in a line: every byte
// outside ' '..'~', and the backslash, as \xNN; cut after max bytes of text
// with "..." (0: not cut).
std::string PrintableExcerpt(std::string_view text, size_t max = 40);

// --- Writing, as the session goes ----------------------------------------

// Reads the score table as the session will find it into start's table:
// none, its bytes, or unusable when the game would leave it alone (it cannot
// be opened for reading and writing, or a link at the name points nowhere).
// False with a reason when it opens but cannot be read whole, or is too large.
bool ReadTableForRecording(const std::string& name, Recording& start, std::string& error);
// Creates path, or replaces it only when overwrite is set, and writes the
// start of the session to it; false with a reason.
bool StartRecording(const std::string& path, bool overwrite, const Recording& start,
                    std::string& error);
// Each key and the close go to the file at once. Nothing happens while no
// recording was started; a write that fails ends the recording with one line
// on standard error and the session goes on.
void RecordKey(int64_t us, uint8_t ch, uint8_t scan);
void RecordClose(int64_t us);

// --- Playing back ---------------------------------------------------------

// From now on the keys of r enter the keyboard queue at their times; the
// replay keeps r, which is left empty.
void StartReplay(Recording&& r);
bool Replaying();
// Puts every key whose time the virtual clock has reached into the queue
// (dropping those that find it full); true when the close is due.
bool FeedReplay();
// The virtual time of the next key or of the close; INT64_MAX when none is
// left.
int64_t NextReplayUs();
// The line of the first key that entered the queue after its time, and how
// much after; 0 while every key entered at its time. A recording the window
// made has each key at the end of a service call, so a replay that runs as
// the session ran meets every time exactly.
size_t FirstLateKey(int64_t& lateUs);
// The replay from its first key again (a replay that goes back starts anew).
void RewindReplay();
// The recording being replayed.
const Recording& ReplayedRecording();
// The time of its last key or of its close, whichever is later; 0 for none.
int64_t ReplayLastUs();

// Lays the recorded table down, as the file name the program reads, in a new
// private folder under the system's temporary folder and makes that the
// current folder; false with a reason. An unusable table becomes a link that
// points nowhere, which no user, root included, can open. When the run ends,
// the table it ends with is copied to keepAs (an absolute path, or empty for
// none; nothing when there is no table) and the folder goes, with everything
// in it.
bool EnterReplayFolder(const char* program, const Recording& r, const std::string& tableName,
                       const std::string& keepAs, std::string& error);
// The table's part of it, shared with the page's own replay folder: lays the
// recorded table down at path, in a folder new to the replay, as a file of its
// bytes, nothing, or for an unusable one the link that points nowhere. False
// with the error in err.
bool LayRecordedTable(const Recording& r, const std::string& path, int& err);
// The folder EnterReplayFolder made; empty when there is none.
const std::string& ReplayFolderPath();
// Empties the replay's folder (the game makes only plain files there) and
// lays the recorded table down in it again as tableName, as it was at the
// replay's start; false with a reason.
bool LayRecordedTableAgain(const std::string& folder, const Recording& r,
                           const std::string& tableName, std::string& error);

// For the headless runner, before EnterReplayFolder: SIGTERM, SIGHUP and
// SIGINT (each unless it was ignored at the start) end the run at once,
// wherever it is. The replay folder goes with everything in it, nothing is
// kept, and the program ends by the signal (exit code 128 + its number).
void EndReplayOnSignals();
// A file the run writes under a temporary name (an absolute path, at most
// 4095 bytes), which such a signal removes too; nullptr for none. Signals
// wait while the name changes.
void RemoveOnReplaySignal(const char* path);
// The run ends by itself from here on (it writes its last files): a signal
// that comes now waits, and the run ends with its own exit code.
void HoldReplaySignals();

// The line of a time, as recordings write it: seconds with six decimals.
std::string FormatRecordedTime(int64_t us);
