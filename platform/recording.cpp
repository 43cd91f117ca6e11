#include "recording.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "calendar.h"
#include "clock.h"
#include "files.h"
#include "key_names.h"
#include "keyboard.h"

namespace {

const char kMagic[] = "fourfall recording 1";
const char kMagicPrefix[] = "fourfall recording ";
constexpr size_t kMaxRecordingBytes = 64u << 20;
constexpr size_t kTableBytesPerLine = 32;  // one score record a line

std::FILE* gRecordFile = nullptr;
std::string gRecordPath;

Recording gReplay;
bool gReplaying = false;
size_t gReplayNext = 0;
size_t gLateLine = 0;
int64_t gLateUs = 0;

std::string Line(size_t n, const std::string& what) {
    return "line " + std::to_string(n) + ": " + what;
}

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

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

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
    const std::string whole = line + "\n";
    if (std::fwrite(whole.data(), 1, whole.size(), gRecordFile) == whole.size() &&
        std::fflush(gRecordFile) == 0)
        return;
    const int err = errno;
    std::fprintf(stderr, "fourfall: recording stopped, cannot write %s: %s\n", gRecordPath.c_str(),
                 std::strerror(err));
    std::fclose(gRecordFile);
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
        if (out.size() > limit) return EFBIG;
    }
}

}  // namespace

std::string FormatRecordedTime(int64_t us) {
    char out[40];
    std::snprintf(out, sizeof out, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return out;
}

bool ParseRecording(const std::string& text, Recording& out, std::string& error) {
    out = Recording{};
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            if (lines.empty() && text.rfind(kMagicPrefix, 0) != 0) break;  // not ours at all
            error = Line(lines.size() + 1, "truncated: the line has no end");
            return false;
        }
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    if (lines.empty() || lines[0].rfind(kMagicPrefix, 0) != 0) {
        error = Line(
            1, "not a Fourfall recording (it must begin with \"" + std::string(kMagic) + "\")");
        return false;
    }
    if (lines[0] != kMagic) {
        error = Line(1, "a recording format this program does not read (it reads \"" +
                            std::string(kMagic) + "\")");
        return false;
    }
    enum Stage { Start, Table, TableBytes, Events, Closed } stage = Start;
    size_t tableSize = 0;
    int64_t lastUs = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t n = i + 1;
        const std::vector<std::string> w = Words(lines[i]);
        if (w.empty() || w[0][0] == '#') continue;
        if (stage == TableBytes) {
            if (w.size() != 1 || !IsHexLine(w[0])) {
                error = Line(n, "the table has " + std::to_string(out.table.size()) +
                                    " bytes, not the " + std::to_string(tableSize) +
                                    " its table line gives");
                return false;
            }
            const std::string& hex = w[0];
            if (hex.size() % 2) {
                error = Line(n, "an odd number of hexadecimal digits");
                return false;
            }
            if (out.table.size() + hex.size() / 2 > tableSize) {
                error = Line(n, "the table has more than the " + std::to_string(tableSize) +
                                    " bytes its table line gives");
                return false;
            }
            for (size_t k = 0; k < hex.size(); k += 2)
                out.table.push_back(
                    static_cast<char>(HexValue(hex[k]) * 16 + HexValue(hex[k + 1])));
            if (out.table.size() == tableSize) stage = Events;
            continue;
        }
        if (stage == Start) {
            if (w[0] != "start" || w.size() != 3 ||
                !ParseDateTime(w[1] + " " + w[2], 6, out.startDays, out.startTodUs)) {
                error = Line(n, "expected \"start YYYY-MM-DD HH:MM:SS.ffffff\"");
                return false;
            }
            stage = Table;
            continue;
        }
        if (stage == Table) {
            int64_t size = 0;
            if (w[0] != "table" || w.size() != 2) {
                error = Line(n, "expected \"table none\", \"table unusable\" or \"table BYTES\"");
                return false;
            }
            if (w[1] == "none" || w[1] == "unusable") {
                out.tableUnusable = w[1] == "unusable";
                stage = Events;
                continue;
            }
            if (w[1].size() > 8 || !Digits(w[1], 0, w[1].size(), size) ||
                static_cast<size_t>(size) > MaxRecordedTable) {
                error = Line(n, "the table's size must be none, unusable or 0.." +
                                    std::to_string(MaxRecordedTable) + " bytes");
                return false;
            }
            out.hasTable = true;
            tableSize = static_cast<size_t>(size);
            stage = tableSize ? TableBytes : Events;
            continue;
        }
        if (w.size() == 1 && IsHexLine(w[0]) && out.keys.empty() && out.closeUs < 0 &&
            out.hasTable) {
            error = Line(n, "the table has more than the " + std::to_string(tableSize) +
                                " bytes its table line gives");
            return false;
        }
        if (stage == Closed) {
            error = Line(n, "nothing may follow the close line");
            return false;
        }
        const bool isKey = w[0] == "key", isClose = w[0] == "close";
        if (!isKey && !isClose) {
            error = Line(n, "unknown line \"" + lines[i] + "\"");
            return false;
        }
        if ((isKey && w.size() < 3) || (isClose && w.size() < 2)) {
            error = Line(n, isKey ? "truncated: expected \"key SECONDS KEY\""
                                  : "truncated: expected \"close SECONDS\"");
            return false;
        }
        if ((isKey && w.size() > 3) || (isClose && w.size() > 2)) {
            error = Line(n, "more than " + std::string(isKey ? "a time and a key" : "a time"));
            return false;
        }
        int64_t us = 0;
        if (!ParseTime(w[1], us)) {
            error = Line(n, "bad time \"" + w[1] + "\" (seconds with six decimals, as 12.345678)");
            return false;
        }
        if (us < lastUs) {
            error = Line(n, "time " + w[1] + " goes back before " + FormatRecordedTime(lastUs));
            return false;
        }
        lastUs = us;
        if (isClose) {
            out.closeUs = us;
            stage = Closed;
            continue;
        }
        RecordedKey key{us, 0, 0, n};
        if (!KeyFromName(w[2], key.ch, key.scan)) {
            error = Line(n, "unknown key \"" + w[2] + "\"");
            return false;
        }
        out.keys.push_back(key);
    }
    if (stage == Start || stage == Table) {
        error = Line(lines.size() + 1, stage == Start ? "truncated: the start line is missing"
                                                      : "truncated: the table line is missing");
        return false;
    }
    if (stage == TableBytes) {
        error = Line(lines.size() + 1, "truncated: the table ends after " +
                                           std::to_string(out.table.size()) + " of its " +
                                           std::to_string(tableSize) + " bytes");
        return false;
    }
    return true;
}

bool LoadRecording(const std::string& path, Recording& out, std::string& error) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    const int err = ReadWhole(fd, kMaxRecordingBytes, text);
    ::close(fd);
    if (err == EFBIG) {
        error = path + " is larger than a recording can be (" +
                std::to_string(kMaxRecordingBytes >> 20) + " MiB)";
        return false;
    }
    if (err != 0) {
        error = "cannot read " + path + ": " + std::strerror(err);
        return false;
    }
    if (!ParseRecording(text, out, error)) {
        error = path + " " + error;
        return false;
    }
    return true;
}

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
            const uint8_t b = static_cast<uint8_t>(r.table[i]);
            text += kHex[b >> 4];
            text += kHex[b & 15];
            if (i % kTableBytesPerLine == kTableBytesPerLine - 1 || i + 1 == r.table.size())
                text += "\n";
        }
    }
    for (const RecordedKey& k : r.keys)
        text += "key " + FormatRecordedTime(k.us) + " " + KeyName(k.ch, k.scan) + "\n";
    if (r.closeUs >= 0) text += "close " + FormatRecordedTime(r.closeUs) + "\n";
    return text;
}

void RecordKey(int64_t us, uint8_t ch, uint8_t scan) {
    if (gRecordFile) WriteRecordLine("key " + FormatRecordedTime(us) + " " + KeyName(ch, scan));
}

void RecordClose(int64_t us) {
    if (gRecordFile) WriteRecordLine("close " + FormatRecordedTime(us));
}

void StartReplay(const Recording& r) {
    gReplay = r;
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

bool FeedReplay() {
    if (!gReplaying) return false;
    const int64_t now = VirtualUs();
    while (gReplayNext < gReplay.keys.size() && gReplay.keys[gReplayNext].us <= now) {
        const RecordedKey& k = gReplay.keys[gReplayNext++];
        if (now > k.us && gLateLine == 0) {
            gLateLine = k.line;
            gLateUs = now - k.us;
        }
        PushKeystroke(k.ch, k.scan);  // a full queue drops it, as it did then
    }
    return gReplayNext == gReplay.keys.size() && gReplay.closeUs >= 0 && gReplay.closeUs <= now;
}

int64_t NextReplayUs() {
    if (!gReplaying) return INT64_MAX;
    if (gReplayNext < gReplay.keys.size()) return gReplay.keys[gReplayNext].us;
    return gReplay.closeUs >= 0 ? gReplay.closeUs : INT64_MAX;
}

namespace {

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
        alignas(8) char buffer[4096];
        // Removing entries while reading the folder may hide some from this
        // pass; the next pass finds them.
        for (int pass = 0; pass < 8; ++pass) {
            bool removed = false;
            ::lseek(dir, 0, SEEK_SET);
            for (;;) {
                const ssize_t got = ::getdents64(dir, buffer, sizeof buffer);
                if (got <= 0) break;
                for (ssize_t at = 0; at < got;) {
                    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    const char* name = entry->d_name;
                    if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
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

void EndOnSignal(int sig) {
    RemoveFolderNow();
    // The exit code says which signal ended the run: 128 + its number.
    ::_exit(128 + sig);
}

void LeaveReplayFolder() {
    namespace fs = std::filesystem;
    HoldReplaySignals();  // the table is kept whole or not at all
    std::error_code ec;
    const fs::path table = fs::path(gReplayFolder) / gReplayTable;
    if (!gReplayKeepAs.empty() && fs::exists(table, ec) &&
        !fs::copy_file(table, gReplayKeepAs, fs::copy_options::overwrite_existing, ec)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", gReplayProgram, gReplayKeepAs.c_str(),
                     ec.message().c_str());
    }
    fs::remove_all(gReplayFolder, ec);
}

}  // namespace

bool EnterReplayFolder(const char* program, const Recording& r, const std::string& tableName,
                       const std::string& keepAs, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    pattern += "/fourfall-replay-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // No signal comes between the folder's making and its name being known
    // to the handler.
    sigset_t ending, before;
    ::sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    const bool made = ::mkdtemp(buffer.data()) != nullptr;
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
        while (fd >= 0 && done < r.table.size()) {
            const ssize_t n = ::write(fd, r.table.data() + done, r.table.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        int err = errno;
        bool ok = fd >= 0 && done == r.table.size();
        if (fd >= 0 && ::close(fd) != 0) {
            err = errno;
            ok = false;
        }
        if (!ok) {
            error = "cannot write the recorded table to " + path + ": " + std::strerror(err);
            return false;
        }
    }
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
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &ending, nullptr);
        ::sigaddset(&gEndingSignals, sig);
    }
    gEndOnSignals = true;
}

void HoldReplaySignals() {
    if (gEndOnSignals) ::sigprocmask(SIG_BLOCK, &gEndingSignals, nullptr);
}
