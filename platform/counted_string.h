// The program's string type: one length byte and up to 255 characters of the
// PC character set.
#pragma once

#include <cstdint>
#include <cstring>

struct CountedString {
    uint8_t Length = 0;
    uint8_t Chars[255] = {};
};

// Builds a counted string from plain bytes (cut at 255).
inline CountedString MakeCounted(const char* text, size_t n) {
    CountedString s;
    s.Length = static_cast<uint8_t>(n > 255 ? 255 : n);
    std::memcpy(s.Chars, text, s.Length);
    return s;
}

inline CountedString MakeCounted(const char* text) { return MakeCounted(text, std::strlen(text)); }

// A one-character string.
inline CountedString MakeCounted(uint8_t ch) {
    CountedString s;
    s.Length = 1;
    s.Chars[0] = ch;
    return s;
}

// Appends as much of b as fits.
inline void AppendCounted(CountedString& a, const CountedString& b) {
    for (int i = 0; i < b.Length && a.Length < 255; ++i) a.Chars[a.Length++] = b.Chars[i];
}

inline bool SameCounted(const CountedString& a, const CountedString& b) {
    return a.Length == b.Length && std::memcmp(a.Chars, b.Chars, a.Length) == 0;
}
