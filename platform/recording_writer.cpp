// The recording's writer: the text of a recording, and the file a session
// writes as it goes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "files.h"
#include "key_names.h"
#include "recording.h"

namespace {

constexpr size_t kTableBytesPerLine = 32;  // one score record a line

std::FILE* gRecordFile = nullptr;
std::string gRecordPath;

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
    std::string text = std::string(kRecordingMagic) + "\n";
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
