// Fuzz target: the score file, read, sorted and written by HighScores on the
// headless platform, with a name typed by a key script. Every outcome is
// checked against a model of the file's record rules written here on its own;
// any difference aborts.
//
// Input: a header, then the score file's bytes.
//   byte 0      bit 0 set: AfterGame 1; clear: AfterGame is bits 3..7 (0 and
//               other values only show the table). Bit 2: there is no score
//               file; the bytes after the keys are then not used.
//   bytes 1..4  Score, signed 32 bits, little-endian.
//   bytes 5..6  today, as days after 1 January 1980, little-endian.
//   byte 7      K, the number of key bytes that follow.
//   K bytes     the keys: a byte c types character c, a 0 and the byte after
//               it a key without a character code, with that scan code.
//   the rest    the score file, written as it stands.
// The script types Enter and q after the keys, so the name entry ends and the
// table has a key to close it. A short header counts as zeros.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "menus/high_scores.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"

namespace {

const char kFileName[] = "fourfall.hsc";
constexpr size_t kHeader = 8;
constexpr int64_t kDayUs = 86400LL * 1000000;
constexpr int64_t k1980 = 3652;   // 1 January 1980, in days after 1 January 1970
constexpr uint8_t kNoKey = 0xA5;  // LastKey before the run

struct Private {
    std::string root;    // removed at exit
    std::string scores;  // the current directory of each run
    std::string out;     // standard output of each run
    int home = -1;       // the directory to come back to
};

Private& Dirs() {
    static Private p;
    return p;
}

void RemoveDirs() {
    std::error_code ec;
    if (!Dirs().root.empty()) std::filesystem::remove_all(Dirs().root, ec);
}

void Setup() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fourfall-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    Private& p = Dirs();
    p.root = buf.data();
    p.scores = p.root + "/scores";
    p.out = p.root + "/stdout";
    if (mkdir(p.scores.c_str(), 0700) != 0) std::abort();
    p.home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (p.home < 0) std::abort();
    std::atexit(RemoveDirs);
    SetHeadlessThrowOnHalt(true);
    int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    InitGraph(driver, mode, MakeCounted(""));
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "score file fuzz: %s\n", what.c_str());
    std::abort();
}

void Expect(bool ok, const std::string& what) {
    if (!ok) Fail(what);
}

using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& b) {
    std::string s;
    char two[4];
    for (uint8_t c : b) {
        std::snprintf(two, sizeof two, "%02x", c);
        s += two;
    }
    return s;
}

int16_t PointsAt(const uint8_t* record) {
    return static_cast<int16_t>(static_cast<uint16_t>(record[21] | (record[22] << 8)));
}

// A score is kept as a 16-bit number; one beyond that range keeps the nearest.
int16_t Kept(int32_t score) {
    return static_cast<int16_t>(score > 32767 ? 32767 : score < -32768 ? -32768 : score);
}

// Today as the table writes it: year in 4 places, month and day in 2, padded
// with spaces.
std::string DateText(int64_t daysAfter1980) {
    int year = 1980;
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    while (daysAfter1980 >= (leap(year) ? 366 : 365)) daysAfter1980 -= leap(year++) ? 366 : 365;
    const int lengths[12] = {31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (daysAfter1980 >= lengths[month]) daysAfter1980 -= lengths[month++];
    char text[40];
    std::snprintf(text, sizeof text, "%4d%2d%2d", year, month + 1,
                  static_cast<int>(daysAfter1980) + 1);
    return text;
}

// The name entry on the keys as ReadKey gives them, from pos: 20 cells of
// space, digits and letters, Backspace takes one back, Enter ends; a 0 is
// followed by the scan code, which counts as the character.
std::string TypedName(const Bytes& stream, size_t& pos) {
    std::string name;
    for (;;) {
        Expect(pos < stream.size(), "model: the name entry ran out of keys");
        const uint8_t k1 = stream[pos++];
        uint8_t k = k1;
        if (k1 == 0) {
            Expect(pos < stream.size(), "model: a scan code is missing");
            k = stream[pos++];
        }
        const bool accepted =
            k == ' ' || (k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z');
        if (accepted && name.size() < 20) name += static_cast<char>(k);
        if (k == 8 && !name.empty()) name.pop_back();
        if (k1 == 13) return name;
    }
}

struct NewRecord {
    std::string name;
    int16_t points = 0;
    std::string date;
};

// The fields of a new record that carry meaning; the unused name places are
// the program's own.
void ExpectNewRecord(const uint8_t* r, const NewRecord& want, const std::string& where) {
    const std::string got = " (record " + Hex(Bytes(r, r + ScoreRecordSize)) + ")";
    Expect(r[0] == want.name.size() && std::memcmp(r + 1, want.name.data(), want.name.size()) == 0,
           where + ": the name is not '" + want.name + "'" + got);
    Expect(PointsAt(r) == want.points, where + ": points " + std::to_string(PointsAt(r)) +
                                           ", want " + std::to_string(want.points) + got);
    Expect(r[23] == 8 && std::memcmp(r + 24, want.date.data(), 8) == 0,
           where + ": the date is not '" + want.date + "'" + got);
}

void ExpectEntry(const NewRecord& want, const std::string& where) {
    uint8_t bytes[ScoreRecordSize];
    RecordToBytes(CurrentEntry, bytes);
    ExpectNewRecord(bytes, want, where);
}

Bytes ReadAll(const std::string& path) {
    Bytes b;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return b;
    uint8_t buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) b.insert(b.end(), buf, buf + n);
    close(fd);
    return b;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || fchmod(fd, mode) != 0) std::abort();
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) std::abort();
        data += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
}

struct Outcome {
    int halt = -1;  // the exit code when the program stopped
    std::string out;
    Bytes rest;  // the keys left unread, as ReadKey gives them
};

Outcome Run(uint8_t afterGame, const std::string& script) {
    Private& p = Dirs();
    HeadlessOptions options;
    std::string error;
    if (!ParseKeyScript(script, options.script, error)) Fail("own script refused: " + error);
    options.maxMs = VirtualUs() / 1000 + 600000;
    if (!StartHeadless(options, error)) Fail(error);

    Outcome o;
    std::fflush(stdout);
    const int saved = dup(1);
    const int out = open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (saved < 0 || out < 0 || dup2(out, 1) < 0) std::abort();
    close(out);
    if (chdir(p.scores.c_str()) != 0) std::abort();
    try {
        HighScores(afterGame);
    } catch (const HeadlessExit& e) {
        o.halt = e.code;
    }
    if (fchdir(p.home) != 0) std::abort();
    std::fflush(stdout);
    if (dup2(saved, 1) < 0) std::abort();
    close(saved);
    const Bytes text = ReadAll(p.out);
    o.out.assign(text.begin(), text.end());

    // The script's keys that are left, until it is used up.
    try {
        for (;;) o.rest.push_back(ReadKey());
    } catch (const HeadlessExit& e) {
        Expect(e.code == 125, "reading the keys left ended with " + std::to_string(e.code));
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    Private& p = Dirs();

    uint8_t header[kHeader] = {};
    std::memcpy(header, data, size < kHeader ? size : kHeader);
    const uint8_t afterGame = header[0] & 1 ? 1 : header[0] >> 3;
    const bool haveFile = (header[0] & 4) == 0;
    const int32_t score = static_cast<int32_t>(
        static_cast<uint32_t>(header[1]) | static_cast<uint32_t>(header[2]) << 8 |
        static_cast<uint32_t>(header[3]) << 16 | static_cast<uint32_t>(header[4]) << 24);
    const int64_t today = header[5] | header[6] << 8;
    size_t at = size < kHeader ? size : kHeader;
    const size_t keyEnd = at + header[7] < size ? at + header[7] : size;

    // The keys as a script, and as the characters ReadKey gives one by one.
    std::string script;
    Bytes stream;
    for (; at < keyEnd; ++at) {
        if (data[at] == 0 && at + 1 < keyEnd) {
            script += "scan:" + std::to_string(data[++at]) + " ";
            stream.push_back(0);
        } else {
            script += "chr:" + std::to_string(data[at]) + " ";
            if (data[at] == 0) stream.push_back(0);  // a character 0 and scan code 0
        }
        stream.push_back(data[at]);
    }
    script += "Enter q";
    stream.push_back(13);
    stream.push_back('q');
    const Bytes file(data + at, data + size);

    // The run.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(p.scores))
        std::filesystem::remove_all(e.path(), ec);
    const std::string path = p.scores + "/" + kFileName;
    const mode_t mode = 0640;
    if (haveFile) WriteAll(path, file.data(), file.size(), mode);
    const int64_t v = VirtualUs();
    const int64_t tod = ((kDayUs / 2 - v % kDayUs) + kDayUs) % kDayUs;  // noon during the run
    SetStartDateTime(k1980 + today - (tod + v) / kDayUs, tod);
    Score = score;
    LastKey = kNoKey;
    CurrentEntry = ScoreRecord{};
    const Outcome o = Run(afterGame, script);

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(p.scores))
        names.push_back(e.path().filename());
    const Bytes written = ReadAll(path);
    struct stat st {};
    const bool exists = lstat(path.c_str(), &st) == 0;

    // The model.
    const NewRecord fresh{"", Kept(score), DateText(today)};
    NewRecord typed = fresh;
    size_t pos = 0;      // keys read
    bool asked = false;  // the name entry ran
    bool shown = false;
    bool halted = false;
    Bytes want;  // the file afterwards when it exists
    const ScoreRecord before = ScoreRecord{};
    const std::string what = "file " + Hex(file) + ", score " + std::to_string(score) +
                             ", AfterGame " + std::to_string(afterGame);

    if (!haveFile) {
        if (score > 0) {
            typed.name = TypedName(stream, pos);
            asked = shown = true;
        }
    } else {
        const size_t whole = file.size() / ScoreRecordSize;
        // The first twenty records are read; a partial record among them stops the run.
        const size_t n = std::min(whole, size_t{MaxScores});
        halted = whole < MaxScores && file.size() % ScoreRecordSize != 0;
        want = file;
        if (!halted) {
            bool earns = false;
            if (afterGame == 1) {
                earns = n >= MaxScores ? int32_t{PointsAt(&file[(n - 1) * ScoreRecordSize])} < score
                                       : score > 0;
            }
            if (earns) {
                typed.name = TypedName(stream, pos);
                asked = true;
                // Places 1..n + 1, place n + 1 the new record (index n).
                std::vector<size_t> place(n + 2);
                for (size_t i = 1; i <= n + 1; ++i) place[i] = i - 1;
                auto points = [&](size_t k) {
                    return k == n ? typed.points : PointsAt(&file[k * ScoreRecordSize]);
                };
                if (n > 0) {
                    for (size_t i = 1; i <= n + 1; ++i)
                        for (size_t j = i + 1; j <= n + 1; ++j)
                            if (points(place[i]) < points(place[j])) std::swap(place[i], place[j]);
                }
                const size_t m = std::min(n + 1, size_t{MaxScores});
                for (size_t i = 1; i + 1 <= m; ++i)
                    Expect(points(place[i]) >= points(place[i + 1]), "model: not in order");
                Expect(written.size() == m * ScoreRecordSize,
                       what + ": " + std::to_string(written.size()) + " bytes written, want " +
                           std::to_string(m) + " records");
                want.clear();
                for (size_t i = 1; i <= m; ++i) {
                    const uint8_t* w = &written[(i - 1) * ScoreRecordSize];
                    const std::string where = what + ": record " + std::to_string(i);
                    if (place[i] == n) {
                        ExpectNewRecord(w, typed, where + " (the new one)");
                        want.insert(want.end(), w, w + ScoreRecordSize);
                    } else {
                        const uint8_t* r = &file[place[i] * ScoreRecordSize];
                        want.insert(want.end(), r, r + ScoreRecordSize);
                        Expect(std::memcmp(w, r, ScoreRecordSize) == 0,
                               where + " is not record " + std::to_string(place[i] + 1) +
                                   " of the file byte for byte");
                    }
                }
                shown = true;
            } else {
                shown = n > 0;
            }
        }
    }
    if (shown) ++pos;  // the key that closes the table

    // The checks.
    if (halted) {
        Expect(o.halt == 100, what + ": a partial record ended with " + std::to_string(o.halt));
        Expect(!o.out.empty() && o.out.back() == '\n' && o.out.find('\n') == o.out.size() - 1 &&
                   o.out.find("100") != std::string::npos,
               what + ": the error report is not one line with 100: " + o.out);
    } else {
        Expect(o.halt == -1, what + ": stopped with " + std::to_string(o.halt));
        Expect(o.out.empty(), what + ": wrote '" + o.out + "'");
    }
    const bool wantFile = haveFile || score > 0;
    Expect(exists == wantFile, what + (exists ? ": a file is there" : ": the file is gone"));
    Expect(names.size() == (wantFile ? 1u : 0u), what + ": other files left in the folder");
    if (haveFile) {
        Expect(S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode,
               what + ": the file's type or permission bits changed");
        Expect(written == want, what + ": written " + Hex(written) + ", want " + Hex(want));
    } else if (wantFile) {
        Expect(written.size() == ScoreRecordSize,
               what + ": a new file of " + std::to_string(written.size()) + " bytes");
        ExpectNewRecord(written.data(), typed, what + ": the first record");
    }
    const Bytes rest(stream.begin() + static_cast<std::ptrdiff_t>(pos), stream.end());
    Expect(o.rest == rest, what + ": keys left " + Hex(o.rest) + ", want " + Hex(rest));
    Expect(LastKey == (shown ? stream[pos - 1] : kNoKey), what + ": LastKey is wrong");

    // CurrentEntry: the new record, the game's points alone, or as it was.
    if (asked) {
        ExpectEntry(typed, what + ": CurrentEntry");
    } else if (haveFile && !halted && afterGame == 1) {
        Expect(CurrentEntry.NameLength == 0 && CurrentEntry.DateLength == 0 &&
                   CurrentEntry.Points == fresh.points,
               what + ": CurrentEntry after a game without a place");
    } else {
        uint8_t a[ScoreRecordSize], b[ScoreRecordSize];
        RecordToBytes(CurrentEntry, a);
        RecordToBytes(before, b);
        Expect(std::memcmp(a, b, ScoreRecordSize) == 0, what + ": CurrentEntry changed");
    }
    return 0;
}
