// The screen as a layout says it must look, painted pixel by pixel from the
// font's glyph rows, for tests that compare what the program drew with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/counted_string.h"

// One colour number a pixel, 640 x 480; it starts black.
struct Picture {
    std::vector<uint8_t> px = std::vector<uint8_t>(640 * 480, 0);
    void Set(int x, int y, uint8_t c) { px[y * 640 + x] = c; }
    uint8_t At(int x, int y) const { return px[y * 640 + x]; }
};

// A rectangle (inclusive) in colour c.
void PaintRect(Picture& p, int x1, int y1, int x2, int y2, uint8_t c);
// A bevelled box: light grey top and left edges, black bottom and right edges
// (the top-right and bottom-left corners stay grey), dark grey inside.
void PaintBevel(Picture& p, int x1, int y1, int x2, int y2);
// A text in shadow colour c at (x, y): its shadow one pixel right and down,
// then its face in c + 8. With accented, the markers 30 and 31 come out of
// the text and draw their marks over the lower-case letters c, s and z.
void PaintText(Picture& p, int x, int y, const CountedString& text, uint8_t c,
               bool accented = false);
// A caption box: the bevel, the caption (accented when it holds a marker) at
// the place given, and the black corner mark.
void PaintCaptionBox(Picture& p, int x1, int y1, int x2, int y2, uint8_t c,
                     const CountedString& caption, int tx, int ty);
// A number field: its strip from (x1 + 2, y - 1) to (x2 - 4, y + 14) in dark
// grey, and the digits with their top-left corner at (tx, y + 2).
void PaintNumberField(Picture& p, int x1, int x2, int y, uint8_t c, const std::string& digits,
                      int tx);

// The pixels of the rectangle (inclusive) where got differs from the picture:
// "" when none do, else their count and the first five.
std::string Differences(const Picture& want, const std::function<uint8_t(int x, int y)>& got,
                        int x1 = 0, int y1 = 0, int x2 = 639, int y2 = 479);
// The screen of the graphics device, as got for Differences.
uint8_t ScreenPixel(int x, int y);
