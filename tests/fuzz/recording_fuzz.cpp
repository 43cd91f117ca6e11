// Fuzz target: the recording reader. Any text goes to ParseRecording. A text
// it refuses must give one line that names a line number of the text (or the
// one after its last); a text it takes must come out of FormatRecording as a
// text that reads back to the same recording, and that text must be written
// the same again. Any difference aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/recording.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "recording fuzz: %s\ntext (%zu bytes):", what.c_str(), text.size());
    for (unsigned char c : text) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool Same(const Recording& a, const Recording& b) {
    if (a.startDays != b.startDays || a.startTodUs != b.startTodUs || a.hasTable != b.hasTable ||
        a.tableUnusable != b.tableUnusable || a.table != b.table || a.closeUs != b.closeUs ||
        a.keys.size() != b.keys.size())
        return false;
    for (size_t i = 0; i < a.keys.size(); ++i) {
        if (a.keys[i].us != b.keys[i].us || a.keys[i].ch != b.keys[i].ch ||
            a.keys[i].scan != b.keys[i].scan)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Recording r;
    std::string error;
    if (!ParseRecording(text, r, error)) {
        if (error.find('\n') != std::string::npos) Fail("the error has more than one line", text);
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        size_t n = 0;
        if (std::sscanf(error.c_str(), "line %zu: ", &n) != 1 || n < 1 || n > lines + 1)
            Fail("the error names no line of the text: " + error, text);
        return 0;
    }
    for (size_t i = 1; i < r.keys.size(); ++i) {
        if (r.keys[i].us < r.keys[i - 1].us) Fail("the times go back", text);
    }
    if (r.closeUs >= 0 && !r.keys.empty() && r.closeUs < r.keys.back().us)
        Fail("the close comes before a key", text);
    const std::string written = FormatRecording(r);
    Recording back;
    if (!ParseRecording(written, back, error)) Fail("the written text is refused: " + error, text);
    if (!Same(r, back)) Fail("the written text reads back as another recording", text);
    if (FormatRecording(back) != written) Fail("the text is written differently again", text);
    return 0;
}
