// Fuzz target: the recording reader, its limits included. Any text is read
// with limits small enough for a fuzzer's inputs to reach: whole, cut into
// pieces, and from a file through LoadRecording, which must all agree. A
// text it refuses must give one short, printable line that names a line
// number of the text (or the one after its last), or its size; a text it
// takes must lie within every limit, read the same with the program's own
// limits, and come out of FormatRecording as a text that reads back to the
// same recording, and that text must be written the same again. Any
// difference aborts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recording.h"

namespace {

// Small limits: 2 KiB, 12 keys, 80 bytes a line (the writer's longest line
// is shorter), 1000 s.
constexpr RecordingLimits kSmall{2048, 12, 80, 1000000000};

[[noreturn]] void Fail(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "recording fuzz: %s\ntext (%zu bytes):", what.c_str(), text.size());
    for (unsigned char c : text) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool Same(const Recording& a, const Recording& b, bool lines) {
    if (a.startDays != b.startDays || a.startTodUs != b.startTodUs || a.hasTable != b.hasTable ||
        a.tableUnusable != b.tableUnusable || a.table != b.table || a.closeUs != b.closeUs ||
        a.keys.size() != b.keys.size())
        return false;
    for (size_t i = 0; i < a.keys.size(); ++i) {
        if (a.keys[i].us != b.keys[i].us || a.keys[i].ch != b.keys[i].ch ||
            a.keys[i].scan != b.keys[i].scan || (lines && a.keys[i].line != b.keys[i].line))
            return false;
    }
    return true;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == text.npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The reader's folder for the files LoadRecording reads, made once.
std::string FileFolder() {
    static std::string folder;
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/fourfall-recording-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return folder;
}

// The text through LoadRecording, from a file.
bool Load(const std::string& text, Recording& out, std::string& error, std::string& path) {
    path = FileFolder() + "/in.rec";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::close(fd) != 0)
        std::abort();
    return LoadRecording(path, out, error, kSmall);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Recording r;
    std::string error;
    const bool taken = ParseRecording(text, r, error, kSmall);

    // In pieces of 1 to 16 bytes, the sizes taken from the text itself.
    Recording pieces;
    std::string piecesError;
    RecordingReader reader;
    StartReading(reader, pieces, kSmall);
    for (size_t at = 0, i = 0; at < text.size(); ++i) {
        const size_t n =
            std::min<size_t>(1 + static_cast<uint8_t>(text[i % size]) % 16, text.size() - at);
        if (!ReadRecordingPiece(reader, std::string_view(text).substr(at, n))) break;
        at += n;
    }
    if (EndReading(reader, piecesError) != taken || piecesError != error ||
        (taken && !Same(r, pieces, true)))
        Fail("read in pieces, the text reads otherwise: " + piecesError + " / " + error, text);

    Recording loaded;
    std::string loadError, path;
    const bool loadTaken = Load(text, loaded, loadError, path);
    const std::string sizeError = ": larger than the 2048 bytes a recording may hold";
    const std::string wantLoad = size > kSmall.bytes
                                     ? PrintableExcerpt(path, 0) + sizeError
                                     : (taken ? "" : PrintableExcerpt(path, 0) + " " + error);
    if (loadTaken != taken || loadError != wantLoad || (taken && !Same(r, loaded, true)))
        Fail("from a file, the text reads otherwise: " + loadError + " / " + error, text);

    if (!taken) {
        if (error.size() > 240) Fail("the error is long: " + error, text);
        for (const char c : error)
            if (c < ' ' || c > '~') Fail("the error has an unprintable byte: " + error, text);
        if (size > kSmall.bytes && error == sizeError.substr(2)) return 0;
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        size_t n = 0;
        if (std::sscanf(error.c_str(), "line %zu: ", &n) != 1 || n < 1 || n > lines + 1)
            Fail("the error names no line of the text: " + error, text);
        return 0;
    }
    if (size > kSmall.bytes || r.keys.size() > kSmall.keys) Fail("past a limit", text);
    const std::vector<std::string_view> lines = Lines(text);
    for (const std::string_view line : lines)
        if (line.size() > kSmall.lineBytes) Fail("a line past the limit", text);
    for (size_t i = 0; i < r.keys.size(); ++i) {
        const RecordedKey& k = r.keys[i];
        if (k.us > kSmall.lastUs) Fail("a key past the time limit", text);
        if (i > 0 && k.us < r.keys[i - 1].us) Fail("the times go back", text);
        if (k.line < 2 || k.line > lines.size() ||
            lines[k.line - 1].substr(lines[k.line - 1].find_first_not_of(" \t\v\f\r"), 3) != "key")
            Fail("a key's line is not a key line", text);
        if (i > 0 && k.line <= r.keys[i - 1].line) Fail("the key lines do not go on", text);
    }
    if (r.closeUs > kSmall.lastUs) Fail("the close past the time limit", text);
    if (r.closeUs >= 0 && !r.keys.empty() && r.closeUs < r.keys.back().us)
        Fail("the close comes before a key", text);

    // The program's own limits are wider: the same recording.
    Recording wide;
    if (!ParseRecording(text, wide, error) || !Same(r, wide, true))
        Fail("the program's own limits read it otherwise", text);

    // Written back, it reads the same within the same limits but its size
    // (a key word may be written longer than it was read: chr:8 as Backspace).
    const std::string written = FormatRecording(r);
    RecordingLimits back = kSmall;
    back.bytes = std::max(back.bytes, written.size());
    Recording again;
    if (!ParseRecording(written, again, error, back))
        Fail("the written text is refused: " + error, text);
    if (!Same(r, again, false)) Fail("the written text reads back as another recording", text);
    if (FormatRecording(again) != written) Fail("the text is written differently again", text);
    return 0;
}
