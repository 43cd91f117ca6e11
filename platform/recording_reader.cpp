// The recording's reader: the text, piece by piece or from a file, into a
// Recording, or one line that says what is wrong with it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "key_names.h"
#include "recording.h"

namespace {

// The trailing space belongs to the match. A first line that opens this way but differs from
// kRecordingMagic is refused as another format; one without the prefix is refused as no recording
// at all.
const char kMagicPrefix[] = "fourfall recording ";

// LoadRecording tests for this exact "line " opening to tell an error tied to a line from one
// about the whole text, so the two must change together.
std::string Line(uint32_t n, const std::string& what) {
    return "line " + std::to_string(n) + ": " + what;
}

// There is no overflow check, so callers bound count first: ParseTime passes at most 12 digits and
// the table size at most 8. After a false return, out may hold a partly built number.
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
    // The dot may stand at index 1 to 12, and the length test forces six characters after it.
    // Twelve digits of seconds keep the product below 10^18, well within int64_t. For "12.345678"
    // dot is 2, the size is 9 and us becomes 12 * 1000000 + 345678 = 12345678.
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

// Does no checking of its own: ReadLine calls it only on text that passed IsHexLine. Both 'f' and
// 'F' give 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The stages run in this order, moved on by ReadLine. TableBytes is skipped when the table line
// says none, unusable or 0.
enum Stage { Start, Table, TableBytes, Events, Closed };

// Returns false so that a caller can refuse and return in one statement. The failed flag stays
// set, and ReadRecordingPiece then takes no more text.
bool Refuse(RecordingReader& reader, uint32_t n, const std::string& what) {
    reader.failed = true;
    reader.error = Line(n, what);
    return false;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The words of a line, split at white space; false past max of them.
bool SplitWords(std::string_view line, std::string_view* words, size_t max, size_t& count) {
    count = 0;
    size_t at = 0;
    for (;;) {
        while (at < line.size() && IsSpace(line[at])) ++at;
        if (at == line.size()) return true;
        size_t end = at;
        while (end < line.size() && !IsSpace(line[end])) ++end;
        // Tested only once another word has been found, so max words followed by white space still
        // succeed. On false, words holds the first max words.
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

std::string TooLarge(const RecordingLimits& limits) {
    // A limit of 2097152 bytes reads "2 MiB", while 1572864, not a whole number of MiB, is given
    // in bytes.
    const size_t mib = size_t{1} << 20;
    return "larger than the " +
           (limits.bytes % mib != 0 ? std::to_string(limits.bytes) + " bytes"
                                    : std::to_string(limits.bytes / mib) + " MiB") +
           " a recording may hold";
}

std::string LimitTime(const RecordingLimits& limits) {
    // One hour in microseconds. A limit of 7200000000 reads "7200.000000 s (2 hours)"; one that is
    // not whole hours gets no bracket.
    const int64_t hour = 3600000000;
    return FormatRecordedTime(limits.lastUs) + " s" +
           (limits.lastUs % hour != 0 ? ""
                                      : " (" + std::to_string(limits.lastUs / hour) + " hours)");
}

// One whole line, its end taken off.
bool ReadLine(RecordingReader& reader, std::string_view text) {
    const uint32_t n = reader.lineNumber;
    Recording& out = *reader.out;
    // Lets text with CR LF line ends read the same as text with LF alone. Just one CR is dropped.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The first line is judged before blank lines and comments are skipped, so neither may come
    // ahead of the format line.
    if (n == 1) {
        if (text.rfind(kMagicPrefix, 0) != 0)
            return Refuse(reader, n,
                          "not a Fourfall recording (it must begin with \"" +
                              std::string(kRecordingMagic) + "\")");
        if (text != kRecordingMagic)
            return Refuse(reader, n,
                          "a recording format this program does not read (it reads \"" +
                              std::string(kRecordingMagic) + "\")");
        return true;
    }
    // Four words are more than any line holds; the fourth is not looked at.
    std::string_view w[4];
    size_t count = 0;
    const bool few = SplitWords(text, w, 4, count);
    // Blank lines and comments are passed over at every stage after the first line, even between
    // the table's bytes. A word from SplitWords is never empty, so w[0][0] exists.
    if (count == 0 || w[0][0] == '#') return true;
    if (!few) count = 4;
    const auto is = [](std::string_view word, const char* what) { return word == what; };
    if (reader.stage == TableBytes) {
        // Bytes are still owed here, so a line that is not one hexadecimal word means the table
        // stopped short, and the message gives the count reached.
        if (count != 1 || !IsHexLine(std::string(w[0])))
            return Refuse(reader, n,
                          "the table has " + std::to_string(out.table.size()) + " bytes, not the " +
                              std::to_string(reader.tableSize) + " its table line gives");
        const std::string_view hex = w[0];
        if (hex.size() % 2) return Refuse(reader, n, "an odd number of hexadecimal digits");
        // Compared before anything is appended, so the table never grows past its declared size.
        // How the bytes are spread over lines does not matter, as long as each line holds whole
        // bytes.
        if (out.table.size() + hex.size() / 2 > reader.tableSize)
            return Refuse(reader, n,
                          "the table has more than the " + std::to_string(reader.tableSize) +
                              " bytes its table line gives");
        for (size_t k = 0; k < hex.size(); k += 2)
            out.table.push_back(static_cast<char>(HexValue(hex[k]) * 16 + HexValue(hex[k + 1])));
        if (out.table.size() == reader.tableSize) reader.stage = Events;
        return true;
    }
    if (reader.stage == Start) {
        // The date and time are joined again with one space, so any run of white space between
        // them is accepted.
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
        // Neither word sets hasTable; tableUnusable tells the two apart.
        if (is(w[1], "none") || is(w[1], "unusable")) {
            out.tableUnusable = is(w[1], "unusable");
            reader.stage = Events;
            return true;
        }
        // A word of more than eight characters becomes empty and fails the next test, which keeps
        // the number small enough for Digits.
        const std::string digits(w[1].size() > 8 ? "" : w[1]);
        if (digits.empty() || !Digits(digits, 0, digits.size(), size) ||
            static_cast<size_t>(size) > MaxRecordedTable)
            return Refuse(reader, n,
                          "the table's size must be none, unusable or 0.." +
                              std::to_string(MaxRecordedTable) + " bytes");
        out.hasTable = true;
        reader.tableSize = static_cast<size_t>(size);
        // A table of 0 bytes has no byte lines to wait for. TableBytes is left only after a byte
        // line, so entering it here would refuse the events that follow.
        reader.stage = reader.tableSize ? TableBytes : Events;
        return true;
    }
    // Catches surplus table bytes, which would otherwise be reported as an unknown line. It
    // applies only until the first key or close; after that, a stray hexadecimal word is treated
    // like any other line.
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
    // 19 characters is the longest time ParseTime takes: twelve digits, the dot and six decimals.
    if (w[1].size() > 19 || !ParseTime(std::string(w[1]), us))
        return Refuse(reader, n,
                      "bad time " + Quoted(w[1]) + " (seconds with six decimals, as 12.345678)");
    // Equal times are allowed, so several keys may share a moment. This keeps out.keys in time
    // order, which FeedReplay and ReplayLastUs rely on, and puts the close no earlier than the
    // last key.
    if (us < reader.lastUs)
        return Refuse(
            reader, n,
            "time " + std::string(w[1]) + " goes back before " + FormatRecordedTime(reader.lastUs));
    if (us > reader.limits.lastUs)
        return Refuse(reader, n,
                      "time " + std::string(w[1]) + " is past the " + LimitTime(reader.limits) +
                          " a recording may last");
    reader.lastUs = us;
    if (isClose) {
        out.closeUs = us;
        reader.stage = Closed;
        return true;
    }
    // The line number travels with the key so that the replay can name the line of the first key
    // fed late.
    RecordedKey key{us, 0, 0, n};
    if (w[2].size() > 16 || !KeyFromName(std::string(w[2]), key.ch, key.scan))
        return Refuse(reader, n, "unknown key " + Quoted(w[2]));
    // Tested before the key is added, so a recording may hold exactly limits.keys of them.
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
    // Only as much as has arrived is compared: "four" may still become the format's line and
    // passes, while "fore" is refused at once. A foreign file is thus turned away without waiting
    // for a line end.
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

std::string PrintableExcerpt(std::string_view text, size_t max) {
    // A max of 0 means no limit. The cut counts input bytes before escaping, so the result can be
    // longer than max.
    const bool cut = max && text.size() > max;
    if (cut) text = text.substr(0, max);
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped too, so an escape in the result cannot be confused with the
        // same characters in the text: a newline becomes \x0a and a backslash \x5c.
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

void StartReading(RecordingReader& reader, Recording& out, const RecordingLimits& limits) {
    out = Recording{};
    reader = RecordingReader{};
    // The reader keeps only a pointer, so out must stay alive and in place until EndReading has
    // returned.
    reader.out = &out;
    reader.limits = limits;
    reader.stage = Start;
}

bool ReadRecordingPiece(RecordingReader& reader, std::string_view piece) {
    // The first refusal stands: later pieces change neither the error nor the recording.
    if (reader.failed) return false;
    // What lies past the limit is not read: the text is refused for its
    // size unless it was refused before reaching it.
    const size_t budget = reader.limits.bytes - std::min(reader.bytes, reader.limits.bytes);
    // With a limit of 100 and 90 bytes read, a piece of 25 has a budget of 10: those 10 are
    // parsed, then the text is refused as too large. A text of exactly 100 bytes passes.
    const bool over = piece.size() > budget;
    if (over) piece = piece.substr(0, budget);
    reader.bytes += piece.size();
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
        // No more of a line than one byte past the limit is held.
        const size_t room =
            reader.limits.lineBytes + 1 - std::min(reader.line.size(), reader.limits.lineBytes + 1);
        reader.line.append(piece.data(), std::min(end == piece.npos ? piece.size() : end, room));
        // Checked before the line's end is known, so an endless line is refused as soon as it
        // passes the limit.
        if (!CheckPartLine(reader)) return false;
        // The unfinished line stays in reader.line, where the next piece continues it or
        // EndReading finds it.
        if (end == piece.npos) break;
        piece.remove_prefix(end + 1);
        if (!ReadLine(reader, reader.line)) return false;
        reader.line.clear();
        ++reader.lineNumber;
    }
    if (over) {
        // Set here without Refuse because the size belongs to no one line; LoadRecording words
        // such an error differently.
        reader.failed = true;
        reader.error = TooLarge(reader.limits);
        return false;
    }
    return true;
}

bool EndReading(RecordingReader& reader, std::string& error) {
    const Recording& out = *reader.out;
    // Text left over here never got its newline, so it is refused even if it looks complete. A
    // bare "fourfall" passes CheckPartLine as a possible beginning and is turned away here.
    if (!reader.failed && !reader.line.empty()) {
        if (reader.lineNumber == 1 && reader.line.rfind(kMagicPrefix, 0) != 0) {
            ReadLine(reader, reader.line);
        } else {
            Refuse(reader, reader.lineNumber, "truncated: the line has no end");
        }
    }
    if (!reader.failed && reader.lineNumber == 1)
        Refuse(reader, 1,
               "not a Fourfall recording (it must begin with \"" + std::string(kRecordingMagic) +
                   "\")");
    // Events and Closed both pass, so a recording without a close line is accepted.
    if (!reader.failed && (reader.stage == Start || reader.stage == Table))
        Refuse(reader, reader.lineNumber,
               reader.stage == Start ? "truncated: the start line is missing"
                                     : "truncated: the table line is missing");
    if (!reader.failed && reader.stage == TableBytes)
        Refuse(reader, reader.lineNumber,
               "truncated: the table ends after " + std::to_string(out.table.size()) + " of its " +
                   std::to_string(reader.tableSize) + " bytes");
    if (reader.failed) {
        // The error is copied out and the recording emptied, so a caller never sees a half-read
        // one.
        error = reader.error;
        *reader.out = Recording{};
        return false;
    }
    return true;
}

bool ParseRecording(std::string_view text, Recording& out, std::string& error,
                    const RecordingLimits& limits) {
    RecordingReader reader;
    StartReading(reader, out, limits);
    // The result can be ignored: a refusal is kept in the reader and EndReading reports it.
    ReadRecordingPiece(reader, text);
    return EndReading(reader, error);
}

bool LoadRecording(const std::string& path, Recording& out, std::string& error,
                   const RecordingLimits& limits) {
    out = Recording{};
    const std::string name = PrintableExcerpt(path, 0);
    int fd;
    do {
        // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the check for a
        // regular file comes only afterwards.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        error = "cannot read " + name + ": " + std::strerror(err);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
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
        // A refusal ends the loop with err still 0, so the reader's own error is reported below.
        if (!ReadRecordingPiece(reader, std::string_view(buffer, static_cast<size_t>(got)))) break;
    }
    ::close(fd);
    // A read error comes before whatever the reader made of the text so far.
    if (err != 0) {
        error = "cannot read " + name + ": " + std::strerror(err);
        out = Recording{};
        return false;
    }
    // An error about the whole text is joined as "name: error". EndReading is not reached on this
    // path, so out is emptied here.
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
