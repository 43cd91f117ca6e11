/*
 * Packs the character pixel art into one byte a row while the program is compiled, so FontRows
 * takes no work at start and malformed art stops the build.
 */
#include "font.h"

namespace {

// The glyphs as pixel art, '#' set and '.' unset, eight rows a character.
constexpr const char kFontArt[256 * 8][9] = {
#include "font_art.inc"
};

consteval std::array<std::array<uint8_t, 8>, 256> PackFont() {
    std::array<std::array<uint8_t, 8>, 256> rows{};
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < 8; ++r) {
            const char* art = kFontArt[c * 8 + r];
            uint8_t bits = 0;
            for (int x = 0; x < 8; ++x) {
                if (art[x] == '#') {
                    // Column 0 goes to bit 7, so the row "##......" packs to 0xC0.
                    bits |= static_cast<uint8_t>(0x80 >> x);
                } else if (art[x] != '.') {
                    // A throw reached during constant evaluation is a compile error.
                    throw "font art holds a character other than '#' and '.'";
                }
            }
            if (art[8] != '\0') throw "font art row is not 8 characters long";
            rows[c][r] = bits;
        }
    }
    return rows;
}

}  // namespace

const std::array<std::array<uint8_t, 8>, 256> FontRows = PackFont();
