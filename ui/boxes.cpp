/*
 * Draws bevelled boxes and centres captions or numbers in them, working through the graphics
 * library's current colour, position and fill style. DrawCaptionBox lays its text over DrawBevel's
 * box, while DrawNumberBox repaints only the strip behind a value. ClampToInt16 fits wider values
 * to the 16-bit parameter.
 */
#include "ui/boxes.h"

#include <cstdio>

#include "platform/graphics.h"
#include "ui/text.h"

// The dark lines start one pixel in, at x1 + 1 and y1 + 1, so the bottom-left and top-right corner
// pixels stay light.
void DrawBevel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    SetColor(7);
    MoveTo(x2, y1);
    LineTo(x1, y1);
    LineTo(x1, y2);
    SetColor(0);
    MoveTo(x1 + 1, y2);
    LineTo(x2, y2);
    LineTo(x2, y1 + 1);
    SetFillStyle(1, 8);
    Bar(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
}

void DrawCaptionBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t c,
                    const CountedString& caption) {
    DrawBevel(x1, y1, x2, y2);
    const int16_t tx = static_cast<int16_t>(x1 + (x2 - x1) / 2 - TextWidth(caption) / 2 + 2);
    const int16_t ty = static_cast<int16_t>(y1 + 6);
    bool marked = false;
    for (int i = 0; i < caption.Length; ++i)
        marked |= caption.Chars[i] == 30 || caption.Chars[i] == 31;
    if (marked) {
        DrawAccentedText(tx, ty, caption, c);
    } else {
        DrawShadowText(tx, ty, caption, c);
    }
    SetColor(0);
    Rectangle(x1 + 2, y1 + 2, x1 + 5, y1 + 4);
}

void DrawNumberBox(int16_t x1, int16_t x2, int16_t y, uint8_t c, int16_t value) {
    SetFillStyle(1, 8);
    Bar(x1 + 2, y - 1, x2 - 4, y + 14);
    // The longest value, -32768, takes six characters and the terminator.
    char digits[8];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    const CountedString text = MakeCounted(digits, static_cast<size_t>(n));
    const int16_t tx = static_cast<int16_t>(x1 + (x2 - x1) / 2 - TextWidth(text) / 2 + 2);
    DrawShadowText(tx, static_cast<int16_t>(y + 2), text, c);
}

int16_t ClampToInt16(int32_t value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<int16_t>(value);
}
