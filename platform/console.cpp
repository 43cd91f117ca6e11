#include "console.h"

#include <cstdio>

#include "backend.h"
#include "cp437.h"

namespace {
uint16_t gStartupTextMode = 3;
}

void SetStartupTextMode(uint16_t mode) { gStartupTextMode = mode; }
uint16_t StartupTextMode() { return gStartupTextMode; }

// Nothing shows the text screen here, so there is nothing to clear.
void ClrScr() {}

bool WriteText(const CountedString& text) {
    char out[255 * 3];
    size_t n = 0;
    for (int i = 0; i < text.Length; ++i) {
        uint8_t ch = text.Chars[i];
        uint32_t u = ch < 128 ? ch : Cp437ToUnicode(ch);
        if (u < 0x80) {
            out[n++] = static_cast<char>(u);
        } else if (u < 0x800) {
            out[n++] = static_cast<char>(0xC0 | (u >> 6));
            out[n++] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out[n++] = static_cast<char>(0xE0 | (u >> 12));
            out[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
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
