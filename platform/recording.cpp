/*
 * Turns a session's starting state, keystrokes and closing time into text lines and back, and
 * plays such a recording into the keyboard queue by virtual time. Reading runs in three steps that
 * ParseRecording and LoadRecording share: StartReading ties a reader to its output,
 * ReadRecordingPiece gathers bytes into lines for a stage machine, EndReading judges what is left
 * over. Writing appends flushed lines to one open file, after a head from FormatRecording. A
 * replay needs StartReplay before FeedReplay has anything to push; EnterReplayFolder gives it a
 * temporary working folder that is removed at exit or by a signal handler.
 */
#include "recording.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "calendar.h"
#include "clock.h"
#include "files.h"
#include "key_names.h"
#include "keyboard.h"

namespace {

// The prefix must stay the beginning of the full first line: a text with the prefix but another
// ending is reported as a format that is not read, one without it as no recording at all.
const char kMagic[] = "fourfall recording 1";
const char kMagicPrefix[] = "fourfall recording ";
constexpr size_t kTableBytesPerLine = 32;  // one score record a line

// Null while nothing is being recorded, and again after a failed write, so later keys are dropped
// quietly instead of repeating the error.
std::FILE* gRecordFile = nullptr;
std::string gRecordPath;

Recording gReplay;
bool gReplaying = false;
// Index of the first key not yet handed to the queue; the keys before it are done with.
size_t gReplayNext = 0;
size_t gLateLine = 0;
int64_t gLateUs = 0;

std::string Line(uint32_t n, const std::string& what) {
    return "line " + std::to_string(n) + ": " + what;
}

// Does not check for overflow, so the caller bounds count: the callers here pass at most 12
// digits. A count of 0 succeeds with 0, which is why they rule out empty text first.
bool Digits(const std::string& s, size_t from, size_t count, int64_t& out) {
    if (from + count > s.size()) return false;
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Seconds with exactly six decimals: "12.345678".
bool ParseTime(const std::string& s, int64_t& us) {
    // The size test leaves exactly six characters after the dot: "12.345678" has its dot at 2 and
    // 9 characters, and gives 12 * 1000000 + 345678 = 12345678. At most 12 digits of seconds stay
    // below 10^18 microseconds, which fits in 64 bits.
    const size_t dot = s.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 12 || s.size() != dot + 7) return false;
    int64_t seconds, micro;
    if (!Digits(s, 0, dot, seconds) || !Digits(s, dot + 1, 6, micro)) return false;
    us = seconds * 1000000 + micro;
    return true;
}

bool IsHexLine(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Expects a hexadecimal digit; anything else gives a meaningless number, so IsHexLine has to pass
// the line first.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// todUs counts microseconds since midnight: 3723000005 becomes 01:02:03.000005. The layout has to
// stay what the start line in ReadLine accepts, six decimals included.
std::string FormatStart(int64_t days, int64_t todUs) {
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    const int64_t s = todUs / 1000000;
    char out[64];
    std::snprintf(out, sizeof out, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%06lld",
                  static_cast<long long>(y), m, d, static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60),
                  static_cast<long long>(todUs % 1000000));
    return out;
}

// Writes one whole line and flushes it; a failure ends the recording.
void WriteRecordLine(const std::string& line) {
    if (!gRecordFile) return;
    // Line and line end go out in one write and are flushed at once, so a run that ends abruptly
    // leaves the earlier lines in the file.
    const std::string whole = line + "\n";
    if (std::fwrite(whole.data(), 1, whole.size(), gRecordFile) == whole.size() &&
        std::fflush(gRecordFile) == 0)
        return;
    // Kept before fprintf and fclose can change errno.
    const int err = errno;
    std::fprintf(stderr, "fourfall: recording stopped, cannot write %s: %s\n", gRecordPath.c_str(),
                 std::strerror(err));
    std::fclose(gRecordFile);
    // The null pointer is also how StartRecording learns that the head could not be written.
    gRecordFile = nullptr;
}

// Reads fd from where it stands to its end into out: 0, EFBIG past limit
// bytes, or the error that stopped it.
int ReadWhole(int fd, size_t limit, std::string& out) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        out.append(buffer, static_cast<size_t>(got));
        // Tested after appending, so a file of exactly limit bytes passes and out may overshoot by
        // at most one buffer before the reading stops.
        if (out.size() > limit) return EFBIG;
    }
}

}  // namespace

// The fraction is padded to six digits because ParseTime takes no other count: 5 gives "0.000005".
std::string FormatRecordedTime(int64_t us) {
    char out[40];
    std::snprintf(out, sizeof out, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return out;
}

namespace {

// The order is Start, Table, TableBytes when the table has bytes, Events, Closed, with no way
// back. The format line is told by its line number, not by a stage.
enum Stage { Start, Table, TableBytes, Events, Closed };

// Returns false in every case, so a check can refuse and leave in one statement. The failed flag
// stays set and stops later pieces from being read.
bool Refuse(RecordingReader& reader, uint32_t n, const std::string& what) {
    reader.failed = true;
    reader.error = Line(n, what);
    return false;
}

// Space, and tab to carriage return in character order; compared directly, so the locale has no
// say.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The words of a line, split at white space; false past max of them.
bool SplitWords(std::string_view line, std::string_view* words, size_t max, size_t& count) {
    // The words are views into line and last only as long as its text does. The limit is tested
    // when one more word has been found, so exactly max words still succeed, and on failure count
    // is left at max.
    count = 0;
    size_t at = 0;
    for (;;) {
        while (at < line.size() && IsSpace(line[at])) ++at;
        if (at == line.size()) return true;
        size_t end = at;
        while (end < line.size() && !IsSpace(line[end])) ++end;
        if (count == max) return false;
        words[count++] = line.substr(at, end - at);
        at = end;
    }
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted += PrintableExcerpt(text);
    quoted += '"';
    return quoted;
}

// A limit that is a whole number of MiB is shown that way: 2097152 gives "2 MiB", 1000 gives "1000
// bytes".
std::string TooLarge(const RecordingLimits& limits) {
    const size_t mib = size_t{1} << 20;
    return "larger than the " +
           (limits.bytes % mib != 0 ? std::to_string(limits.bytes) + " bytes"
                                    : std::to_string(limits.bytes / mib) + " MiB") +
           " a recording may hold";
}

// The hours are added only when they come out whole: 7200000000 gives "7200.000000 s (2 hours)",
// 5400000000 just "5400.000000 s".
std::string LimitTime(const RecordingLimits& limits) {
    const int64_t hour = 3600000000;
    return FormatRecordedTime(limits.lastUs) + " s" +
           (limits.lastUs % hour != 0 ? ""
                                      : " (" + std::to_string(limits.lastUs / hour) + " hours)");
}

// One whole line, its end taken off.
bool ReadLine(RecordingReader& reader, std::string_view text) {
    const uint32_t n = reader.lineNumber;
    Recording& out = *reader.out;
    // Lets files with CR LF line ends read like the others; the comparison with the format line
    // below is exact and would fail on the extra character.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (n == 1) {
        if (text.rfind(kMagicPrefix, 0) != 0)
            return Refuse(
                reader, n,
                "not a Fourfall recording (it must begin with \"" + std::string(kMagic) + "\")");
        if (text != kMagic)
            return Refuse(reader, n,
                          "a recording format this program does not read (it reads \"" +
                              std::string(kMagic) + "\")");
        return true;
    }
    // Four words are more than any line holds; the fourth is not looked at.
    std::string_view w[4];
    size_t count = 0;
    const bool few = SplitWords(text, w, 4, count);
    // Blank lines and comments are passed over before the stage is looked at, so they may stand
    // inside the table and after the close line too.
    if (count == 0 || w[0][0] == '#') return true;
    if (!few) count = 4;
    const auto is = [](std::string_view word, const char* what) { return word == what; };
    // The bytes may be spread over lines of any even number of digits; the 32 bytes a line that
    // FormatRecording writes are not required here.
    if (reader.stage == TableBytes) {
        if (count != 1 || !IsHexLine(std::string(w[0])))
            return Refuse(reader, n,
                          "the table has " + std::to_string(out.table.size()) + " bytes, not the " +
                              std::to_string(reader.tableSize) + " its table line gives");
        const std::string_view hex = w[0];
        if (hex.size() % 2) return Refuse(reader, n, "an odd number of hexadecimal digits");
        // Tested before anything is appended, so the table never holds more than its announced
        // size and the equality below is sure to be met when it is full.
        if (out.table.size() + hex.size() / 2 > reader.tableSize)
            return Refuse(reader, n,
                          "the table has more than the " + std::to_string(reader.tableSize) +
                              " bytes its table line gives");
        // The high digit comes first: "4a" is 4 * 16 + 10 = 74.
        for (size_t k = 0; k < hex.size(); k += 2)
            out.table.push_back(static_cast<char>(HexValue(hex[k]) * 16 + HexValue(hex[k + 1])));
        if (out.table.size() == reader.tableSize) reader.stage = Events;
        return true;
    }
    if (reader.stage == Start) {
        if (!is(w[0], "start") || count != 3 ||
            !ParseDateTime(std::string(w[1]) + " " + std::string(w[2]), 6, out.startDays,
                           out.startTodUs))
            return Refuse(reader, n, "expected \"start YYYY-MM-DD HH:MM:SS.ffffff\"");
        reader.stage = Table;
        return true;
    }
    if (reader.stage == Table) {
        int64_t size = 0;
        if (!is(w[0], "table") || count != 2)
            return Refuse(reader, n,
                          "expected \"table none\", \"table unusable\" or \"table BYTES\"");
        // Both words leave hasTable false; tableUnusable alone tells a missing table from one that
        // could not be opened.
        if (is(w[1], "none") || is(w[1], "unusable")) {
            out.tableUnusable = is(w[1], "unusable");
            reader.stage = Events;
            return true;
        }
        // A longer word becomes empty and is refused below, which keeps the number at 99999999 or
        // less before it is converted.
        const std::string digits(w[1].size() > 8 ? "" : w[1]);
        if (digits.empty() || !Digits(digits, 0, digits.size(), size) ||
            static_cast<size_t>(size) > MaxRecordedTable)
            return Refuse(reader, n,
                          "the table's size must be none, unusable or 0.." +
                              std::to_string(MaxRecordedTable) + " bytes");
        out.hasTable = true;
        reader.tableSize = static_cast<size_t>(size);
        // A table of 0 bytes has no data lines, so waiting for them would never end. hasTable
        // stays true: an empty table is not the same as none.
        reader.stage = reader.tableSize ? TableBytes : Events;
        return true;
    }
    // A lone hexadecimal word between the table and the first event is surplus table data, and
    // gets a message saying so rather than "unknown line". "key" and "close" hold letters that are
    // no hexadecimal digits, so neither is caught here.
    if (count == 1 && out.keys.empty() && out.closeUs < 0 && out.hasTable &&
        IsHexLine(std::string(w[0])))
        return Refuse(reader, n,
                      "the table has more than the " + std::to_string(reader.tableSize) +
                          " bytes its table line gives");
    if (reader.stage == Closed) return Refuse(reader, n, "nothing may follow the close line");
    const bool isKey = is(w[0], "key"), isClose = is(w[0], "close");
    if (!isKey && !isClose) return Refuse(reader, n, "unknown line " + Quoted(text));
    if ((isKey && count < 3) || (isClose && count < 2))
        return Refuse(reader, n,
                      isKey ? "truncated: expected \"key SECONDS KEY\""
                            : "truncated: expected \"close SECONDS\"");
    if ((isKey && count > 3) || (isClose && count > 2))
        return Refuse(reader, n, "more than " + std::string(isKey ? "a time and a key" : "a time"));
    int64_t us = 0;
    // 19 characters are the longest time ParseTime takes: 12 digits, the dot and 6 decimals.
    if (w[1].size() > 19 || !ParseTime(std::string(w[1]), us))
        return Refuse(reader, n,
                      "bad time " + Quoted(w[1]) + " (seconds with six decimals, as 12.345678)");
    // Equal times are allowed, so several keys may share a moment. Going back is refused because
    // FeedReplay walks the keys in order and stops at the first that is not yet due.
    if (us < reader.lastUs)
        return Refuse(
            reader, n,
            "time " + std::string(w[1]) + " goes back before " + FormatRecordedTime(reader.lastUs));
    if (us > reader.limits.lastUs)
        return Refuse(reader, n,
                      "time " + std::string(w[1]) + " is past the " + LimitTime(reader.limits) +
                          " a recording may last");
    // The close line is held to the same value, so a recording cannot close before its last key.
    reader.lastUs = us;
    if (isClose) {
        out.closeUs = us;
        reader.stage = Closed;
        return true;
    }
    // The line number travels with the key so that FirstLateKey can point into the file.
    RecordedKey key{us, 0, 0, n};
    if (w[2].size() > 16 || !KeyFromName(std::string(w[2]), key.ch, key.scan))
        return Refuse(reader, n, "unknown key " + Quoted(w[2]));
    // Equality is enough, as keys are added one at a time and the test comes before each addition.
    if (out.keys.size() == reader.limits.keys)
        return Refuse(
            reader, n,
            "more than the " + std::to_string(reader.limits.keys) + " keys a recording may hold");
    out.keys.push_back(key);
    return true;
}

// A line too long to hold, or a first line that cannot become the format's.
bool CheckPartLine(RecordingReader& reader) {
    const std::string& part = reader.line;
    const size_t prefix = std::min(part.size(), std::strlen(kMagicPrefix));
    if (reader.lineNumber == 1 && part.compare(0, prefix, kMagicPrefix, prefix) != 0)
        return ReadLine(reader, part);
    if (part.size() > reader.limits.lineBytes)
        return Refuse(reader, reader.lineNumber,
                      "longer than the " + std::to_string(reader.limits.lineBytes) +
                          " bytes a line may hold: " + Quoted(part));
    return true;
}

}  // namespace

// max counts bytes of the input, not of the result, and 0 means no cut. A tab comes out as \x09;
// the backslash is escaped as well, so an escape in the result cannot be confused with the same
// characters in the text.
std::string PrintableExcerpt(std::string_view text, size_t max) {
    const bool cut = max && text.size() > max;
    if (cut) text = text.substr(0, max);
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= ' ' && b <= '~' && b != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    if (cut) out += "...";
    return out;
}

// The reader keeps a pointer to out, which must stay in place until EndReading has returned. Both
// are reset, so a used reader can be started again.
void StartReading(RecordingReader& reader, Recording& out, const RecordingLimits& limits) {
    out = Recording{};
    reader = RecordingReader{};
    reader.out = &out;
    reader.limits = limits;
    reader.stage = Start;
}

bool ReadRecordingPiece(RecordingReader& reader, std::string_view piece) {
    // The first refusal stands: further pieces are ignored and cannot replace its message.
    if (reader.failed) return false;
    // What lies past the limit is not read: the text is refused for its
    // size unless it was refused before reaching it.
    const size_t budget = reader.limits.bytes - std::min(reader.bytes, reader.limits.bytes);
    const bool over = piece.size() > budget;
    if (over) piece = piece.substr(0, budget);
    reader.bytes += piece.size();
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
        // No more of a line than one byte past the limit is held.
        const size_t room =
            reader.limits.lineBytes + 1 - std::min(reader.line.size(), reader.limits.lineBytes + 1);
        reader.line.append(piece.data(), std::min(end == piece.npos ? piece.size() : end, room));
        if (!CheckPartLine(reader)) return false;
        // The unfinished line waits in the reader for the next piece, so pieces may be cut
        // anywhere, even within a word.
        if (end == piece.npos) break;
        piece.remove_prefix(end + 1);
        if (!ReadLine(reader, reader.line)) return false;
        // Cleared only after ReadLine, whose words are views into this string.
        reader.line.clear();
        ++reader.lineNumber;
    }
    if (over) {
        reader.failed = true;
        reader.error = TooLarge(reader.limits);
        return false;
    }
    return true;
}

// Has to follow the last piece, as only here is it known that no more text comes. Each check runs
// only while nothing has failed, so the earliest problem is the one reported.
bool EndReading(RecordingReader& reader, std::string& error) {
    const Recording& out = *reader.out;
    if (!reader.failed && !reader.line.empty()) {
        // Decides between two messages for an unended first line: "fourf" is no recording, while a
        // full first line without its line end is truncated.
        if (reader.lineNumber == 1 && reader.line.rfind(kMagicPrefix, 0) != 0) {
            ReadLine(reader, reader.line);
        } else {
            Refuse(reader, reader.lineNumber, "truncated: the line has no end");
        }
    }
    if (!reader.failed && reader.lineNumber == 1)
        Refuse(reader, 1,
               "not a Fourfall recording (it must begin with \"" + std::string(kMagic) + "\")");
    if (!reader.failed && (reader.stage == Start || reader.stage == Table))
        Refuse(reader, reader.lineNumber,
               reader.stage == Start ? "truncated: the start line is missing"
                                     : "truncated: the table line is missing");
    if (!reader.failed && reader.stage == TableBytes)
        Refuse(reader, reader.lineNumber,
               "truncated: the table ends after " + std::to_string(out.table.size()) + " of its " +
                   std::to_string(reader.tableSize) + " bytes");
    if (reader.failed) {
        // On failure the output is emptied as well, so a caller cannot go on with half a
        // recording.
        error = reader.error;
        *reader.out = Recording{};
        return false;
    }
    // A close line is not required: a recording that stops after a whole key line is accepted,
    // with closeUs left negative.
    return true;
}

bool ParseRecording(std::string_view text, Recording& out, std::string& error,
                    const RecordingLimits& limits) {
    RecordingReader reader;
    StartReading(reader, out, limits);
    // The result can be dropped, since EndReading looks at the reader's failed flag.
    ReadRecordingPiece(reader, text);
    return EndReading(reader, error);
}

bool LoadRecording(const std::string& path, Recording& out, std::string& error,
                   const RecordingLimits& limits) {
    out = Recording{};
    const std::string name = PrintableExcerpt(path, 0);
    int fd;
    do {
        // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; the test for a
        // regular file below then turns it away.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        error = "cannot read " + name + ": " + std::strerror(err);
        return false;
    }
    struct stat st;
    // Asked of the open descriptor, so type and size belong to the very file that is read, even if
    // the path is given to another meanwhile.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        error = "cannot read " + name + ": " + std::strerror(err);
        return false;
    }
    RecordingReader reader;
    StartReading(reader, out, limits);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = name + ": not a regular file, as a recording is";
        return false;
    }
    // Its size is known before a byte is read; a file that grows meanwhile
    // is stopped by the reader's own count.
    if (static_cast<uint64_t>(st.st_size) > limits.bytes) {
        ::close(fd);
        error = name + ": " + TooLarge(limits);
        return false;
    }
    char buffer[65536];
    int err = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) err = errno;
        if (got <= 0) break;
        if (!ReadRecordingPiece(reader, std::string_view(buffer, static_cast<size_t>(got)))) break;
    }
    ::close(fd);
    // A read error may come after whole lines were parsed, so what they left in out is cleared.
    if (err != 0) {
        error = "cannot read " + name + ": " + std::strerror(err);
        out = Recording{};
        return false;
    }
    // Messages about a line begin with "line " and are joined by a space below; the size message
    // has no line and takes a colon here.
    if (reader.failed && reader.error.rfind("line ", 0) != 0) {
        error = name + ": " + reader.error;
        out = Recording{};
        return false;
    }
    if (!EndReading(reader, error)) {
        error = name + " " + error;
        return false;
    }
    return true;
}

// True covers three states: no file (both flags false), a file that cannot be opened
// (tableUnusable), and a table read whole (hasTable). False means the file was opened but could
// not be locked or read, or is too large.
bool ReadTableForRecording(const std::string& name, Recording& start, std::string& error) {
    start.hasTable = false;
    start.tableUnusable = false;
    start.table.clear();
    // The game's own question, through the same service: a file it cannot
    // open for reading and writing is one it leaves alone.
    const CountedString counted = MakeCounted(name.c_str(), name.size());
    int handle = -1;
    const int code = OpenFile(counted, handle);
    if (code == ENOENT) {
        // Where something has the name all the same (a link that points
        // nowhere), the game's creation of the file finds it and gives up.
        struct stat st;
        start.tableUnusable = ::lstat(name.c_str(), &st) == 0;
        return true;
    }
    if (code != 0) {
        start.tableUnusable = true;
        return true;
    }
    int err = LockForReading(handle);
    // Read only once the lock is held. Either error lands in err, which is looked at after the
    // handle is closed.
    if (err == 0) err = ReadWhole(handle, MaxRecordedTable, start.table);
    CloseFile(handle);
    if (err == EFBIG) {
        error = "the score table " + name + " is too large to record";
        return false;
    }
    if (err != 0) {
        error = "cannot read the score table " + name + ": " + std::strerror(err);
        return false;
    }
    start.hasTable = true;
    return true;
}

bool StartRecording(const std::string& path, bool overwrite, const Recording& start,
                    std::string& error) {
    // With O_EXCL the open itself refuses an existing path, which leaves no gap between a check
    // and the creation.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            error = path + " exists; give --overwrite to replace it";
        } else {
            error = "cannot create " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    gRecordFile = ::fdopen(fd, "w");
    if (!gRecordFile) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    gRecordPath = path;
    std::string head = FormatRecording(start);
    head.pop_back();  // WriteRecordLine ends the line
    WriteRecordLine(head);
    if (!gRecordFile) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Writes what ParseRecording reads back. A negative closeUs writes no close line, so the same
// function makes the head of a new recording, and the text ends with a line end in every case.
std::string FormatRecording(const Recording& r) {
    std::string text = std::string(kMagic) + "\n";
    text += "# A Fourfall session: fourfall-headless --replay FILE replays it exactly.\n";
    text += "start " + FormatStart(r.startDays, r.startTodUs) + "\n";
    if (!r.hasTable) {
        text += r.tableUnusable ? "table unusable\n" : "table none\n";
    } else {
        text += "table " + std::to_string(r.table.size()) + "\n";
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < r.table.size(); ++i) {
            // Through uint8_t, because a negative char would index before the digits.
            const uint8_t b = static_cast<uint8_t>(r.table[i]);
            text += kHex[b >> 4];
            text += kHex[b & 15];
            // One condition for both line ends, so a table of exactly 32 bytes gets one and no
            // blank line; 40 bytes give lines of 64 and 16 digits.
            if (i % kTableBytesPerLine == kTableBytesPerLine - 1 || i + 1 == r.table.size())
                text += "\n";
        }
    }
    for (const RecordedKey& k : r.keys)
        text += "key " + FormatRecordedTime(k.us) + " " + KeyName(k.ch, k.scan) + "\n";
    if (r.closeUs >= 0) text += "close " + FormatRecordedTime(r.closeUs) + "\n";
    return text;
}

// The lines are written in the order of the calls, and the reader refuses a time that goes back,
// so times must not decrease and RecordClose has to come last.
void RecordKey(int64_t us, uint8_t ch, uint8_t scan) {
    if (gRecordFile) WriteRecordLine("key " + FormatRecordedTime(us) + " " + KeyName(ch, scan));
}

void RecordClose(int64_t us) {
    if (gRecordFile) WriteRecordLine("close " + FormatRecordedTime(us));
}

void StartReplay(Recording&& r) {
    gReplay = std::move(r);
    // A moved-from recording is in no definite state; the caller gets a plainly empty one.
    r = Recording{};
    gReplaying = true;
    gReplayNext = 0;
    gLateLine = 0;
    gLateUs = 0;
}

bool Replaying() { return gReplaying; }

size_t FirstLateKey(int64_t& lateUs) {
    lateUs = gLateUs;
    return gLateLine;
}

// True once every key has been handed over and the closing time has come. A recording without a
// close line never gives true, so its end has to be noticed in another way.
bool FeedReplay() {
    if (!gReplaying) return false;
    const int64_t now = VirtualUs();
    while (gReplayNext < gReplay.keys.size() && gReplay.keys[gReplayNext].us <= now) {
        const RecordedKey& k = gReplay.keys[gReplayNext++];
        // Only the first late key is kept: one due at 5000000 and fed at 5000120 sets gLateUs to
        // 120.
        if (now > k.us && gLateLine == 0) {
            gLateLine = k.line;
            gLateUs = now - k.us;
        }
        PushKeystroke(k.ch, k.scan);  // a full queue drops it, as it did then
    }
    return gReplayNext == gReplay.keys.size() && gReplay.closeUs >= 0 && gReplay.closeUs <= now;
}

// The time of the next key, then of the close; INT64_MAX stands for nothing to come, so the result
// can go straight into a minimum. The time may already be past until FeedReplay has run.
int64_t NextReplayUs() {
    if (!gReplaying) return INT64_MAX;
    if (gReplayNext < gReplay.keys.size()) return gReplay.keys[gReplayNext].us;
    return gReplay.closeUs >= 0 ? gReplay.closeUs : INT64_MAX;
}

namespace {

// Holds the caller's pointer, not a copy, so that string must live until the exit handler has run.
const char* gReplayProgram = "";
std::string gReplayFolder, gReplayTable, gReplayKeepAs;

// The folder's path for the signal handler, which may not allocate; empty
// while there is none.
char gFolderForSignals[4096];
bool gEndOnSignals = false;
// The signals that end a replay, each unless it was ignored at the start.
sigset_t gEndingSignals;

// Async-signal-safe: system calls on the folder alone. The game makes only
// plain files there.
void RemoveFolderNow() {
    if (!gFolderForSignals[0]) return;
    const int dir = ::open(gFolderForSignals, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        // Aligned because the kernel lays out records with 64-bit fields in it, which are read in
        // place below.
        alignas(8) char buffer[4096];
        // Removing entries while reading the folder may hide some from this
        // pass; the next pass finds them.
        for (int pass = 0; pass < 8; ++pass) {
            bool removed = false;
            ::lseek(dir, 0, SEEK_SET);
            for (;;) {
                // glibc takes a void*, emscripten's libc a dirent: the pointer fits both.
                const ssize_t got =
                    ::getdents64(dir, reinterpret_cast<struct dirent64*>(buffer), sizeof buffer);
                if (got <= 0) break;
                for (ssize_t at = 0; at < got;) {
                    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                    // Advanced before the entry is judged, or the continue for "." and ".." would
                    // loop on the same record.
                    at += entry->d_reclen;
                    const char* name = entry->d_name;
                    if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
                    // Tried as a file first, then as an empty folder. A pass that removes nothing
                    // ends the loop, so an entry that cannot be removed does not hold the handler
                    // up.
                    if (::unlinkat(dir, name, 0) == 0 || ::unlinkat(dir, name, AT_REMOVEDIR) == 0)
                        removed = true;
                }
            }
            if (!removed) break;
        }
        ::close(dir);
    }
    ::rmdir(gFolderForSignals);
}

// _exit skips the exit handlers: LeaveReplayFolder allocates and may not run inside a signal
// handler, so no table is kept on this path. SIGTERM, 15, gives exit code 143.
void EndOnSignal(int sig) {
    RemoveFolderNow();
    // The exit code says which signal ended the run: 128 + its number.
    ::_exit(128 + sig);
}

void LeaveReplayFolder() {
    namespace fs = std::filesystem;
    HoldReplaySignals();  // the table is kept whole or not at all
    std::error_code ec;
    // The folder's path is absolute, so it still holds after the process has moved into it.
    const fs::path table = fs::path(gReplayFolder) / gReplayTable;
    // The copy has to come before the folder goes. Without a table in the folder, the file at
    // gReplayKeepAs is left as it was.
    if (!gReplayKeepAs.empty() && fs::exists(table, ec) &&
        !fs::copy_file(table, gReplayKeepAs, fs::copy_options::overwrite_existing, ec)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", gReplayProgram, gReplayKeepAs.c_str(),
                     ec.message().c_str());
    }
    fs::remove_all(gReplayFolder, ec);
}

}  // namespace

// keepAs is used at exit, from inside the folder, so a relative path would name a place in the
// folder that is about to be removed.
bool EnterReplayFolder(const char* program, const Recording& r, const std::string& tableName,
                       const std::string& keepAs, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, since the path must still lead to the folder after the
    // chdir below.
    std::string pattern = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    pattern += "/fourfall-replay-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // No signal comes between the folder's making and its name being known
    // to the handler.
    sigset_t ending, before;
    ::sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    const bool made = ::mkdtemp(buffer.data()) != nullptr;
    // Saved before restoring the signal mask can change errno.
    const int makeErr = errno;
    if (made && buffer.size() <= sizeof gFolderForSignals)
        std::memcpy(gFolderForSignals, buffer.data(), buffer.size());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!made) {
        error = "cannot make a folder for the replay in " + pattern.substr(0, pattern.rfind('/')) +
                ": " + std::strerror(makeErr);
        return false;
    }
    gReplayProgram = program;
    gReplayFolder = buffer.data();
    gReplayTable = tableName;
    gReplayKeepAs = keepAs;
    // Registered before the steps that may fail, so a false return below still gets the folder
    // removed at exit.
    std::atexit(LeaveReplayFolder);
    if (r.tableUnusable) {
        // Nothing is ever made at the link's target: the game creates files
        // only with O_EXCL | O_NOFOLLOW.
        const std::string path = gReplayFolder + "/" + tableName;
        if (::symlink("no-such-table", path.c_str()) != 0) {
            error = "cannot make the recorded unusable table " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (r.hasTable) {
        const std::string path = gReplayFolder + "/" + tableName;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        size_t done = 0;
        // A write may take only part of the data, so the rest is offered again. When the open
        // failed the loop is skipped and errno still holds its reason.
        while (fd >= 0 && done < r.table.size()) {
            const ssize_t n = ::write(fd, r.table.data() + done, r.table.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        int err = errno;
        bool ok = fd >= 0 && done == r.table.size();
        // A delayed write error may show only at close, so a failing close counts as a failed
        // write.
        if (fd >= 0 && ::close(fd) != 0) {
            err = errno;
            ok = false;
        }
        if (!ok) {
            error = "cannot write the recorded table to " + path + ": " + std::strerror(err);
            return false;
        }
    }
    // The last step, so that tableName without a folder now leads to the recorded table.
    if (::chdir(gReplayFolder.c_str()) != 0) {
        error = "cannot enter " + gReplayFolder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void EndReplayOnSignals() {
    ::sigemptyset(&gEndingSignals);
    struct sigaction ending {};
    ending.sa_handler = EndOnSignal;
    // One signal at a time: a second waits while the first removes the folder.
    ::sigemptyset(&ending.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&ending.sa_mask, sig);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction old {};
        // A signal that was ignored at the start stays ignored and out of gEndingSignals, so a run
        // detached from its terminal is not ended by SIGHUP.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &ending, nullptr);
        ::sigaddset(&gEndingSignals, sig);
    }
    // Set once the signal set is complete, since HoldReplaySignals uses the set as soon as this is
    // true.
    gEndOnSignals = true;
}

// Does nothing until EndReplayOnSignals has run. The signals stay blocked afterwards: one that
// arrives waits, and the exit in progress finishes its copy and clean-up.
void HoldReplaySignals() {
    if (gEndOnSignals) ::sigprocmask(SIG_BLOCK, &gEndingSignals, nullptr);
}
