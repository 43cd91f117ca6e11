#include "console.h"

#include <cstdio>

#include "backend.h"
#include "cp437.h"

namespace {
uint16_t gStartupTextMode = 3;
}

// The text modes are 0..3 and 7, each possibly with 256 for more than 25
// rows; the screen is switched from any other mode to 3 before the program
// starts.
void SetStartupTextMode(uint16_t mode) {
    const uint16_t base = mode & 0xFF;
    const bool textMode = mode <= 0x1FF && (base <= 3 || base == 7);
    gStartupTextMode = textMode ? mode : 3;
}
uint16_t StartupTextMode() { return gStartupTextMode; }

// Nothing shows the text screen here, so there is nothing to clear.
void ClrScr() {}

bool WriteText(const CountedString& text) {
    char out[255 * 3];
    size_t n = 0;
    for (int i = 0; i < text.Length; ++i)
        n += static_cast<size_t>(Cp437ToUtf8(text.Chars[i], out + n));
    return std::fwrite(out, 1, n, stdout) == n;
}

bool WriteLineEnd() { return std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0; }

void Halt(int code) {
    std::fflush(stdout);
    BackendHalt(code);
}

void RunError(int code, const char* what) {
    std::printf("Runtime error %d: %s\n", code, what);
    Halt(code);
}

void RunError(int code, const CountedString& what) {
    char text[256];
    for (int i = 0; i < what.Length; ++i) text[i] = static_cast<char>(what.Chars[i]);
    text[what.Length] = '\0';
    RunError(code, text);
}
