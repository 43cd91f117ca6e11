/*
 * Draws text and accent marks in two layers, the shadow first so that the face covers it where
 * they overlap. DrawAccentedText works on a copy of the text: it has DrawMark paint a marker's
 * strokes, takes the marker out, and draws the remaining letters last.
 */
#include "ui/text.h"

#include "platform/graphics.h"

void DrawShadowText(int16_t x, int16_t y, const CountedString& text, uint8_t c) {
    SetColor(c);
    OutTextXY(x + 1, y + 1, text);
    SetColor(c + 8);
    OutTextXY(x, y, text);
}

void DrawAccent(int16_t x, int16_t y, uint8_t c, uint8_t kind, uint8_t wide) {
    SetColor(c);
    if (kind == 1 || kind == 2) {
        if (wide) {
            Line(x - 2, y - 2, x, y);
            Line(x - 1, y - 2, x + 1, y);
        }
        Line(x, y, x + 2, y - 2);
        Line(x + 1, y, x + 3, y - 2);
        // Kinds 1 and 3 call themselves once for the face, as 2 and 4, which do not recurse.
        if (kind == 1) DrawAccent(x - 1, y - 1, c + 8, 2, wide);
    } else {
        if (wide) {
            Line(x - 3, y + 3, x, y + 3);
            Line(x - 3, y + 4, x, y + 4);
        } else {
            Line(x + 1, y + 3, x + 2, y + 3);
        }
        if (kind == 3) DrawAccent(x - 1, y - 1, c + 8, 4, wide);
    }
}

namespace {

// The mark of a marker before the letter ch, anchored in the cell at ax.
void DrawMark(int16_t ax, int16_t y, uint8_t c, uint8_t marker, int ch) {
    // A marker before a letter not listed here, or at the end of the text (ch is -1), draws
    // nothing.
    if (marker == 30) {
        if (ch == 'C' || ch == 'S' || ch == 'Z') DrawAccent(ax, y - 1, c, 1, 1);
        if (ch == 'c' || ch == 's' || ch == 'z') DrawAccent(ax, y + 1, c, 1, 1);
        if (ch == 'D') DrawAccent(ax, y, c, 3, 1);
        if (ch == 'd') DrawAccent(ax, y - 1, c, 3, 0);
    } else {
        if (ch == 'C') DrawAccent(ax, y - 1, c, 1, 0);
        if (ch == 'c') DrawAccent(ax, y + 1, c, 1, 0);
    }
}

// i counts from 1 and must not exceed the length.
void RemoveAt(CountedString& s, int i) {
    for (int k = i; k < s.Length; ++k) s.Chars[k - 1] = s.Chars[k];
    --s.Length;
}

}  // namespace

void DrawAccentedText(int16_t x, int16_t y, const CountedString& text, uint8_t c) {
    CountedString work = text;
    for (int i = 1; i <= work.Length; ++i) {
        // Three pixels into the cell of character i: for i = 2 the cell starts at x + 8 and ax is
        // x + 11. Removing the marker moves its letter into this cell.
        const int16_t ax = static_cast<int16_t>(x + 8 * i - 5);
        if (work.Chars[i - 1] == 30) {
            DrawMark(ax, y, c, 30, i < work.Length ? work.Chars[i] : -1);
            RemoveAt(work, i);
        }
        if (i <= work.Length && work.Chars[i - 1] == 31) {
            DrawMark(ax, y, c, 31, i < work.Length ? work.Chars[i] : -1);
            RemoveAt(work, i);
        }
    }
    SetColor(c);
    OutTextXY(x + 1, y + 1, work);
    SetColor(c + 8);
    OutTextXY(x, y, work);
}
