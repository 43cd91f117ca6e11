/*
 * Paints the expected screen into a Picture in memory, then compares it with pixels fetched
 * through a callback. Each painter overwrites what is already there, so the order of calls decides
 * what shows: background first, then shadow, then face. Boxes and number fields are built from the
 * rectangle and text painters. Nothing clips, so each coordinate must lie within 640 x 480,
 * shadows and marks included.
 */
#include "support/screen_picture.h"

#include <gtest/gtest.h>

#include "platform/font.h"
#include "platform/graphics.h"

namespace {

// The marks over a lower-case letter in the cell at cx of a text at y, from
// column cx + 1 and row y - 1 for the shadow layer, one pixel left and up for
// the face layer.
const char* const kCaron[3] = {"##..##", ".####.", "..##.."};
const char* const kAcute[3] = {"....##", "...##.", "..##.."};

// The face layer comes second so that it covers the shadow where they overlap. With cx = 8 and y =
// 20 the shadow starts at (9, 19) and the face at (8, 18).
void PaintMark(Picture& p, int cx, int y, const char* const (&rows)[3], uint8_t c) {
    for (int layer = 0; layer < 2; ++layer) {
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 6; ++i) {
                if (rows[r][i] == '#') p.Set(cx + 1 - layer + i, y - 1 - layer + r, c + 8 * layer);
            }
        }
    }
}

// The set pixels of the glyphs of text with their top-left corner at (x, y).
void PaintGlyphs(Picture& p, int x, int y, const std::string& text, uint8_t c) {
    for (size_t k = 0; k < text.size(); ++k) {
        // The cast keeps codes above 127 from becoming negative indexes where char is signed.
        const auto& glyph = FontRows[static_cast<uint8_t>(text[k])];
        for (int r = 0; r < 8; ++r) {
            for (int i = 0; i < 8; ++i) {
                // Bit 7 is the leftmost pixel: a row of 0x80 sets only i = 0.
                if ((glyph[r] >> (7 - i)) & 1) p.Set(x + 8 * static_cast<int>(k) + i, y + r, c);
            }
        }
    }
}

}  // namespace

void PaintRect(Picture& p, int x1, int y1, int x2, int y2, uint8_t c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) p.Set(x, y, c);
}

void PaintBevel(Picture& p, int x1, int y1, int x2, int y2) {
    // The grey fill must come first, as the edges are painted over it.
    PaintRect(p, x1, y1, x2, y2, 8);
    PaintRect(p, x1, y1, x2, y1, 7);
    PaintRect(p, x1, y1, x1, y2, 7);
    PaintRect(p, x1 + 1, y2, x2, y2, 0);
    PaintRect(p, x2, y1 + 1, x2, y2, 0);
}

void PaintText(Picture& p, int x, int y, const CountedString& text, uint8_t c, bool accented) {
    std::string drawn;
    for (int i = 0; i < text.Length; ++i) {
        const uint8_t ch = text.Chars[i];
        if (accented && (ch == 30 || ch == 31)) {
            const char next = i + 1 < text.Length ? static_cast<char>(text.Chars[i + 1]) : 0;
            // Markers take no cell, so the column comes from the letters kept so far, not from i.
            // For "a", 30, "c" at x = 100 the mark goes to 108, where the c will stand.
            const int cx = x + 8 * static_cast<int>(drawn.size());
            if (ch == 30 && (next == 'c' || next == 's' || next == 'z')) {
                PaintMark(p, cx, y, kCaron, c);
            } else if (ch == 31 && next == 'c') {
                PaintMark(p, cx, y, kAcute, c);
            } else {
                ADD_FAILURE() << "no picture of this mark, at " << i + 1;
            }
            continue;
        }
        drawn += static_cast<char>(ch);
    }
    // The whole shadow goes down before any face, so no letter's shadow covers its neighbour's
    // face.
    PaintGlyphs(p, x + 1, y + 1, drawn, c);
    PaintGlyphs(p, x, y, drawn, static_cast<uint8_t>(c + 8));
}

void PaintCaptionBox(Picture& p, int x1, int y1, int x2, int y2, uint8_t c,
                     const CountedString& caption, int tx, int ty) {
    PaintBevel(p, x1, y1, x2, y2);
    PaintText(p, tx, ty, caption, c, true);
    // The corner mark: an outline 4 pixels wide and 3 high.
    PaintRect(p, x1 + 2, y1 + 2, x1 + 5, y1 + 2, 0);
    PaintRect(p, x1 + 2, y1 + 4, x1 + 5, y1 + 4, 0);
    PaintRect(p, x1 + 2, y1 + 3, x1 + 2, y1 + 3, 0);
    PaintRect(p, x1 + 5, y1 + 3, x1 + 5, y1 + 3, 0);
}

void PaintNumberField(Picture& p, int x1, int x2, int y, uint8_t c, const std::string& digits,
                      int tx) {
    // Repainting the strip first wipes out digits painted there earlier.
    PaintRect(p, x1 + 2, y - 1, x2 - 4, y + 14, 8);
    PaintText(p, tx, y + 2, MakeCounted(digits.c_str()), c);
}

std::string Differences(const Picture& want, const std::function<uint8_t(int x, int y)>& got,
                        int x1, int y1, int x2, int y2) {
    std::string out;
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            const uint8_t g = got(x, y);
            if (g == want.At(x, y)) continue;
            // All differing pixels are counted, but only five are described, which keeps a failure
            // message short.
            if (++n <= 5) {
                out += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                       std::to_string(g) + ", not " + std::to_string(want.At(x, y)) + ";";
            }
        }
    }
    return n == 0 ? "" : std::to_string(n) + " pixels differ:" + out;
}

uint8_t ScreenPixel(int x, int y) {
    return GetPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
}
