// Stored texts. Every text the program shows is kept scrambled and made
// readable just before its one use. The stored form is made from the
// readable one when the program is built, so the program holds no readable
// text of its screens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/counted_string.h"

// The amount added to the character at position i (from 1) is
// ScrambleOffset + i mod ScrambleModulus.
constexpr uint8_t ScrambleModulus = 7;
constexpr uint8_t ScrambleOffset = 91;

CountedString Descramble(const CountedString& stored);

namespace texts_detail {

// The accent markers: 30 gives a caron or a stroke, 31 an acute accent.
constexpr uint8_t kCaron = 30;
constexpr uint8_t kAcute = 31;

// The accented letters the font lacks: a marker and the plain letter.
struct Accented {
    uint32_t code;
    uint8_t marker;
    char letter;
};
inline constexpr Accented kAccented[] = {
    {0x10C, kCaron, 'C'}, {0x10D, kCaron, 'c'}, {0x106, kAcute, 'C'}, {0x107, kAcute, 'c'},
    {0x110, kCaron, 'D'}, {0x111, kCaron, 'd'}, {0x160, kCaron, 'S'}, {0x161, kCaron, 's'},
    {0x17D, kCaron, 'Z'}, {0x17E, kCaron, 'z'},
};

// Turns UTF-8 source text into PC characters; the accented letters that the
// font lacks become a marker and the plain letter. Only StoreText calls it, at
// compile time; constexpr rather than consteval because clang 14 refuses a
// consteval call on a parameter of another consteval function.
template <size_t N>
constexpr CountedString ToPcText(const char8_t (&text)[N]) {
    CountedString out;
    int n = 0;
    auto put = [&](uint8_t ch) {
        if (n == 255) throw "text longer than 255 characters";
        out.Chars[n++] = ch;
    };
    for (size_t i = 0; i + 1 < N;) {
        uint32_t u = text[i];
        if (u < 0x80) {
            ++i;
        } else if ((u & 0xE0) == 0xC0 && i + 2 < N) {
            u = ((u & 0x1F) << 6) | (text[i + 1] & 0x3F);
            i += 2;
        } else {
            throw "unsupported character in a stored text";
        }
        bool accented = false;
        for (const Accented& a : kAccented) {
            if (a.code == u) {
                put(a.marker);
                put(static_cast<uint8_t>(a.letter));
                accented = true;
            }
        }
        if (!accented) {
            if (u < 0x20 || u > 0x7E) throw "unsupported character in a stored text";
            put(static_cast<uint8_t>(u));
        }
    }
    out.Length = static_cast<uint8_t>(n);
    return out;
}

}  // namespace texts_detail

// The stored form of a text; the build fails unless it is Stored characters
// long, accent markers included.
template <size_t Stored, size_t N>
consteval CountedString StoreText(const char8_t (&text)[N]) {
    CountedString s = texts_detail::ToPcText(text);
    if (s.Length != Stored) throw "stored text has the wrong length";
    for (int i = 1; i <= s.Length; ++i) {
        s.Chars[i - 1] =
            static_cast<uint8_t>(s.Chars[i - 1] + ScrambleOffset + i % ScrambleModulus);
    }
    return s;
}
