/*
 * Keeps a 640 x 480 picture in memory, one colour number a byte, and carries out the drawing calls
 * on it. Drawing takes its colours, patterns and position from state shared by the whole file, and
 * it clips, so points outside the picture are allowed. A change leaves two traces for whoever
 * shows the picture: gVersion grows, and MarkRows widens a range of rows that TakeDrawnRows hands
 * out and empties. Colour numbers turn into RGB only in ScreenPalette, so a palette change needs
 * no redrawing.
 */
#include "graphics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "font.h"

const uint8_t EgaVgaDriver[] = {'E', 'G', 'A', 'V', 'G', 'A', 0};

namespace {

// Indexed by gFillPattern, which Bar uses without a check: SetFillStyle has to keep it below 12,
// and a pattern added here needs that bound raised too.
constexpr std::array<std::array<uint8_t, 8>, 12> kFillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
}};

// Line patterns of the predefined styles, bit 0 first along the line.
constexpr uint16_t kLinePatterns[4] = {0xFFFF, 0x3333, 0x1F3F, 0x1F1F};

// The colour registers each colour number uses at start.
constexpr uint8_t kDefaultRegisterOf[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                            56, 57, 58, 59, 60, 61, 62, 63};

// Pixel (x, y) is at y * 640 + x. The values stay within 0..15 because SetColor, SetBkColor and
// SetFillStyle mask them, and ScreenPalette fills just 16 entries.
uint8_t gScreen[ScreenHeight * ScreenWidth];
uint8_t gRegisters[64][3];  // six bits a component
uint64_t gVersion = 0;
int gDrawnFirst = 0;  // the rows drawn on since TakeDrawnRows
int gDrawnLast = ScreenHeight - 1;

// Every drawing operation marks the rows it may have changed.
void MarkRows(int a, int b) {
    // The range only widens, so two distant operations also mark the rows between them. Rows
    // wholly below the screen leave an empty range empty: 500..510 after TakeDrawnRows gives first
    // 480, last 479.
    if (a > b) std::swap(a, b);
    gDrawnFirst = std::min(gDrawnFirst, std::max(a, 0));
    gDrawnLast = std::max(gDrawnLast, std::min(b, ScreenHeight - 1));
}

uint8_t gColor = 15;
uint8_t gBkColor = 0;
uint16_t gLinePattern = 0xFFFF;
uint8_t gFillPattern = 1;
uint8_t gFillColor = 15;
int16_t gCurX = 0;
int16_t gCurY = 0;
int16_t gResult = grOk;
CountedString gDisplayError;

// Register r of the EGA palette: bits 5..0 are r g b R G B, the lower-case
// ones a third and the upper-case ones two thirds of full strength.
void ResetRegisters() {
    // Register 20 has bits 4 and 2 set, so it gets red 42, green 21 and blue 0; register 63 has
    // all six and gets 42 + 21 = 63 in each component.
    for (int r = 0; r < 64; ++r) {
        gRegisters[r][0] = static_cast<uint8_t>(((r >> 2) & 1) * 0x2A + ((r >> 5) & 1) * 0x15);
        gRegisters[r][1] = static_cast<uint8_t>(((r >> 1) & 1) * 0x2A + ((r >> 4) & 1) * 0x15);
        gRegisters[r][2] = static_cast<uint8_t>((r & 1) * 0x2A + ((r >> 3) & 1) * 0x15);
    }
}

// The drawing state a graphics mode starts with.
void StartDrawingState() {
    gColor = 15;
    gBkColor = 0;
    gLinePattern = 0xFFFF;
    gFillPattern = 1;
    gFillColor = 15;
    gCurX = gCurY = 0;
}

// Its constructor runs during static initialisation, so the registers hold the EGA colours even
// before InitGraph is called.
struct RegistersAtStart {
    RegistersAtStart() { ResetRegisters(); }
} gRegistersAtStart;

// Clips each pixel by itself but neither marks rows nor raises gVersion; the callers do both once
// for the whole shape.
inline void Plot(int x, int y, uint8_t color) {
    if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return;
    gScreen[y * ScreenWidth + x] = color;
}

void PatternLine(int x1, int y1, int x2, int y2) {
    MarkRows(y1, y2);
    // A solid line along a row or a column lights every pixel it crosses.
    if (gLinePattern == 0xFFFF && (y1 == y2 || x1 == x2)) {
        if (y1 == y2 && y1 >= 0 && y1 < ScreenHeight) {
            const int xa = std::max(std::min(x1, x2), 0);
            const int xb = std::min(std::max(x1, x2), ScreenWidth - 1);
            // A row wholly left or right of the screen ends up with xa > xb; without the test the
            // negative length would turn into a huge size_t.
            if (xa <= xb) std::memset(gScreen + y1 * ScreenWidth + xa, gColor, xb - xa + 1);
        } else if (x1 == x2 && x1 >= 0 && x1 < ScreenWidth) {
            const int ya = std::max(std::min(y1, y2), 0);
            const int yb = std::min(std::max(y1, y2), ScreenHeight - 1);
            for (int y = ya; y <= yb; ++y) gScreen[y * ScreenWidth + x1] = gColor;
        }
        ++gVersion;
        return;
    }
    // Bresenham's method for all directions: dy is kept negative and err tells which axis steps
    // next, possibly both. From (0, 0) to (4, 2), err starts at 4 - 2 = 2 and the pixels are (0,
    // 0), (1, 1), (2, 1), (3, 2), (4, 2).
    int dx = std::abs(x2 - x1);
    int dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int k = 0;
    for (;;) {
        if ((gLinePattern >> (k & 15)) & 1) Plot(x1, y1, gColor);
        // k counts clipped and unlit pixels as well, so the pattern keeps its phase where a line
        // enters the screen. It restarts at 0 for each line, and so for each side of a Rectangle.
        ++k;
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
    ++gVersion;
}

}  // namespace

int16_t RegisterBGIdriver(const void* driver) {
    // The driver is recognised by its address, not its contents: a copy of the array is refused.
    if (driver != EgaVgaDriver) {
        gDisplayError = MakeCounted("Invalid device driver");
        gResult = grNotDetected;
        return grNotDetected;
    }
    // The backend writes its reason into gDisplayError, which GraphErrorMsg later returns for
    // grNotDetected.
    if (!BackendOpenDisplay(gDisplayError)) {
        gResult = grNotDetected;
        return grNotDetected;
    }
    return 0;
}

void DetectGraph(int16_t& driver, int16_t& mode) {
    driver = 9;  // VGA
    mode = 2;    // 640 x 480, 16 colours
}

void InitGraph(int16_t& driver, int16_t& mode, const CountedString& /*path*/) {
    (void)driver;
    (void)mode;
    // Has to come before ClearDevice, which fills the picture with gBkColor.
    StartDrawingState();
    ResetRegisters();
    ClearDevice();
    gResult = grOk;
    BackendOpenWindow();
}

void CloseGraph() { BackendCloseWindow(); }

int16_t GraphResult() {
    int16_t r = gResult;
    gResult = grOk;
    return r;
}

CountedString GraphErrorMsg(int16_t code) {
    switch (code) {
        case grOk:
            return MakeCounted("No error");
        case grNotDetected:
            // An empty reason falls back to the general message.
            return gDisplayError.Length ? gDisplayError
                                        : MakeCounted("Graphics hardware not detected");
        case grNoInitGraph:
            return MakeCounted("Graphics not initialized");
        default:
            return MakeCounted("Graphics error");
    }
}

void ClearDevice() {
    for (auto& p : gScreen) p = gBkColor;
    MarkRows(0, ScreenHeight - 1);
    gCurX = gCurY = 0;
    ++gVersion;
}

// Affects later ClearDevice calls and the unlit pixels of later bars; pixels already drawn keep
// their numbers.
void SetBkColor(uint8_t color) { gBkColor = color & 15; }
void SetColor(uint8_t color) { gColor = color & 15; }

void SetLineStyle(uint16_t style, uint16_t pattern, uint16_t /*thickness*/) {
    // The caller's pattern counts only for style 4. Styles above 4 become solid, which also keeps
    // the index inside the table.
    gLinePattern = style == 4 ? pattern : kLinePatterns[style < 4 ? style : 0];
}

void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { PatternLine(x1, y1, x2, y2); }

void MoveTo(int16_t x, int16_t y) {
    gCurX = x;
    gCurY = y;
}

void LineTo(int16_t x, int16_t y) {
    PatternLine(gCurX, gCurY, x, y);
    gCurX = x;
    gCurY = y;
}

void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // The sides run round the rectangle, each starting at the corner where the one before ended;
    // gCurX and gCurY stay as they were.
    PatternLine(x1, y1, x2, y1);
    PatternLine(x2, y1, x2, y2);
    PatternLine(x2, y2, x1, y2);
    PatternLine(x1, y2, x1, y1);
}

void SetFillStyle(uint16_t pattern, uint16_t color) {
    // An unknown pattern becomes 1, the solid fill.
    gFillPattern = static_cast<uint8_t>(pattern < 12 ? pattern : 1);
    gFillColor = color & 15;
}

void Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const auto& rows = kFillPatterns[gFillPattern];
    int xa = x1 < 0 ? 0 : x1, xb = x2 >= ScreenWidth ? ScreenWidth - 1 : x2;
    int ya = y1 < 0 ? 0 : y1, yb = y2 >= ScreenHeight ? ScreenHeight - 1 : y2;
    // A bar wholly to the left or right has no columns: x from -20 to -10 gives xa 0 and xb -10.
    // Emptying the row range keeps the memset below from getting a negative length.
    if (xa > xb) ya = yb + 1;
    MarkRows(ya, yb);
    for (int y = ya; y <= yb; ++y) {
        const uint8_t bits = rows[y & 7];
        uint8_t* row = gScreen + y * ScreenWidth;
        if (bits == 0xFF || bits == 0) {
            std::memset(row + xa, bits ? gFillColor : gBkColor, static_cast<size_t>(xb - xa + 1));
            continue;
        }
        uint8_t cycle[8];  // the row's pixels at x mod 8
        // Unlit bits are painted in the background colour, so a bar covers what was there. The
        // pattern is tied to the screen, not to the bar's corner, so adjoining bars match: with
        // pattern 3, row 0 is 0x01 and lights x = 7, 15, 23.
        for (int k = 0; k < 8; ++k) cycle[k] = ((bits >> (7 - k)) & 1) ? gFillColor : gBkColor;
        for (int x = xa; x <= xb; ++x) row[x] = cycle[x & 7];
    }
    ++gVersion;
}

void Bar3D(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t depth, bool top) {
    Bar(x1, y1, x2, y2);
    Rectangle(x1, y1, x2, y2);
    // The depth goes right and up: with depth 10 the corner (100, 50) has its rear counterpart at
    // (110, 40).
    int16_t d = static_cast<int16_t>(depth);
    Line(x2, y1, x2 + d, y1 - d);
    Line(x2 + d, y1 - d, x2 + d, y2 - d);
    Line(x2, y2, x2 + d, y2 - d);
    if (top) {
        Line(x1, y1, x1 + d, y1 - d);
        Line(x1 + d, y1 - d, x2 + d, y1 - d);
    }
}

void SetTextStyle(uint16_t, uint16_t, uint16_t) {}

void OutTextXY(int16_t x, int16_t y, const CountedString& text) {
    MarkRows(y, y + 7);
    for (int i = 0; i < text.Length; ++i) {
        const auto& glyph = FontRows[text.Chars[i]];
        int cx = x + 8 * i;
        for (int r = 0; r < 8; ++r) {
            uint8_t bits = glyph[r];
            // The shift drops the top bit of the byte, so the loop ends once no lit pixel is left
            // in the row. Unlit pixels are skipped, and the picture shows through between the
            // strokes.
            for (int c = 0; bits; ++c, bits <<= 1) {
                if (bits & 0x80) Plot(cx + c, y + r, gColor);
            }
        }
    }
    ++gVersion;
}

int16_t TextWidth(const CountedString& text) { return static_cast<int16_t>(8 * text.Length); }

void SetRGBPalette(int16_t reg, int16_t red, int16_t green, int16_t blue) {
    if (reg < 0 || reg > 63) return;
    gRegisters[reg][0] = red & 63;
    gRegisters[reg][1] = green & 63;
    gRegisters[reg][2] = blue & 63;
    // No rows are marked, since no pixel changed; a palette change shows only in the version.
    ++gVersion;
}

uint8_t GetPixel(int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return 0;
    return gScreen[y * ScreenWidth + x];
}

const uint8_t* ScreenPixels() { return gScreen; }

void ScreenPalette(uint32_t rgb[16]) {
    for (int c = 0; c < 16; ++c) {
        const uint8_t* reg = gRegisters[kDefaultRegisterOf[c]];
        uint32_t value = 0;
        // Six bits widen to eight by repeating the top two bits at the bottom, so full strength
        // stays full: 63 gives 252 + 3 = 255, and 42 gives 168 + 2 = 170.
        for (int k = 0; k < 3; ++k)
            value = (value << 8) | static_cast<uint32_t>((reg[k] << 2) | (reg[k] >> 4));
        rgb[c] = value;
    }
}

uint64_t ScreenVersion() { return gVersion; }

void TakeDrawnRows(int& first, int& last) {
    first = gDrawnFirst;
    last = gDrawnLast;
    // 480 and -1 are the neutral start for the min and max in MarkRows: the next mark sets both
    // ends.
    gDrawnFirst = ScreenHeight;
    gDrawnLast = -1;
}

void ResetGraphics() {
    std::memset(gScreen, 0, sizeof gScreen);
    std::memset(gRegisters, 0, sizeof gRegisters);
    ++gVersion;  // grows on: the backends tell pictures apart by it
    // The memset above bypasses MarkRows, so the whole picture is marked here by hand.
    gDrawnFirst = 0;
    gDrawnLast = ScreenHeight - 1;
    StartDrawingState();
    gResult = grOk;
    gDisplayError = CountedString{};
}
