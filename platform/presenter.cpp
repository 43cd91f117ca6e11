#include "presenter.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "font.h"
#include "graphics.h"
#include "replay_viewer.h"

namespace {

// The taps of n window pixels showing src picture pixels. Each picture pixel
// is a block of whole pixels; window pixel d takes the blocks it covers by
// their share of it (in units of 1 / n of a picture pixel it spans
// [d * src, (d + 1) * src)). A window pixel at least as small as a picture
// pixel covers one block or two, so an edge blends over at most one window
// pixel and every picture pixel keeps its share of the window.
std::vector<ScaleTap> Taps(int src, int n) {
    std::vector<ScaleTap> taps(static_cast<size_t>(std::max(n, 0)));
    for (int d = 0; d < n; ++d) {
        const int64_t start = static_cast<int64_t>(d) * src, end = start + src;
        ScaleTap& t = taps[static_cast<size_t>(d)];
        t.a = static_cast<uint16_t>(start / n);
        t.b = static_cast<uint16_t>(std::min<int64_t>((end - 1) / n, t.a + 1));
        const int64_t inB = end - static_cast<int64_t>(t.b) * n;  // smaller windows: roughly
        t.w = t.a == t.b ? 0 : static_cast<uint16_t>((inB * 256 + src / 2) / src);
    }
    return taps;
}

inline uint32_t Blend(uint32_t p, uint32_t q, uint32_t w) {
    if (w == 0) return p;
    const uint32_t rb = (((p & 0xFF00FFu) * (256 - w) + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const uint32_t g = (((p & 0x00FF00u) * (256 - w) + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    // The top byte, which the window leaves 0, is the page's alpha.
    return rb | g | (p & 0xFF000000u);
}

}  // namespace

int InitialWindowScale(int usableW, int usableH, int frameW, int frameH) {
    return std::max(1,
                    std::min((usableW - frameW) / ScreenWidth, (usableH - frameH) / ScreenHeight));
}

PictureLayout LayOutPicture(int windowW, int windowH, bool wholeNumbersOnly) {
    PictureLayout l;
    l.windowW = std::max(windowW, 0);
    l.windowH = std::max(windowH, 0);
    const int whole = std::min(l.windowW / ScreenWidth, l.windowH / ScreenHeight);
    if (wholeNumbersOnly && whole >= 1) {
        l.w = ScreenWidth * whole;
        l.h = ScreenHeight * whole;
    } else if (l.windowW * 3 >= l.windowH * 4) {
        l.h = l.windowH;
        l.w = l.windowH * 4 / 3;
    } else {
        l.w = l.windowW;
        l.h = l.windowW * 3 / 4;
    }
    l.x = (l.windowW - l.w) / 2;
    l.y = (l.windowH - l.h) / 2;
    l.columns = Taps(ScreenWidth, l.w);
    l.rows = Taps(ScreenHeight, l.h);
    return l;
}

namespace {

// The window columns (or rows) whose taps read picture columns a..b: taps
// grow with the window column, so the ones that do lie together.
void TouchedSpan(const std::vector<ScaleTap>& taps, int a, int b, int& from, int& to) {
    from = static_cast<int>(taps.size());
    to = -1;
    for (int c = 0; c < static_cast<int>(taps.size()); ++c) {
        const ScaleTap& t = taps[static_cast<size_t>(c)];
        if ((t.a >= a && t.a <= b) || (t.w && t.b >= a && t.b <= b)) {
            from = std::min(from, c);
            to = c;
        }
    }
}

}  // namespace

PixelRect ScalePicture(const PictureLayout& l, const uint32_t* picture, PixelRect changed,
                       bool bars, uint32_t* window, int pitch) {
    PixelRect out{l.windowW, l.windowH, -1, -1};
    if (bars) {
        for (int y = 0; y < l.windowH; ++y) {
            uint32_t* row = window + static_cast<std::ptrdiff_t>(y) * pitch;
            if (y < l.y || y >= l.y + l.h) {
                std::fill(row, row + l.windowW, 0u);
            } else {
                std::fill(row, row + l.x, 0u);
                std::fill(row + l.x + l.w, row + l.windowW, 0u);
            }
        }
        out = {0, 0, l.windowW - 1, l.windowH - 1};
    }
    if (l.w <= 0 || l.h <= 0 || changed.x0 > changed.x1 || changed.y0 > changed.y1) return out;
    int c0, c1, r0, r1;
    TouchedSpan(l.columns, changed.x0, changed.x1, c0, c1);
    TouchedSpan(l.rows, changed.y0, changed.y1, r0, r1);
    if (c0 > c1 || r0 > r1) return out;
    // The picture's rows scaled across, two at a time: consecutive window
    // rows mostly blend the same pair.
    const bool across = l.w != ScreenWidth;
    std::vector<uint32_t> lines[2];
    int lineOf[2] = {-1, -1};
    auto scaledRow = [&](int src, int keep) -> const uint32_t* {
        const uint32_t* in = picture + static_cast<std::ptrdiff_t>(src) * ScreenWidth;
        if (!across) return in;
        for (int i = 0; i < 2; ++i) {
            if (lineOf[i] == src) return lines[i].data();
        }
        const int slot = lineOf[0] == keep ? 1 : 0;
        std::vector<uint32_t>& line = lines[slot];
        line.resize(static_cast<size_t>(l.w));
        for (int c = c0; c <= c1; ++c) {
            const ScaleTap& t = l.columns[static_cast<size_t>(c)];
            line[static_cast<size_t>(c)] = Blend(in[t.a], in[t.b], t.w);
        }
        lineOf[slot] = src;
        return line.data();
    };
    for (int r = r0; r <= r1; ++r) {
        const ScaleTap& t = l.rows[static_cast<size_t>(r)];
        const uint32_t* p = scaledRow(t.a, -1);
        uint32_t* row = window + static_cast<std::ptrdiff_t>(l.y + r) * pitch + l.x;
        if (t.w == 0) {
            std::copy(p + c0, p + c1 + 1, row + c0);
        } else {
            const uint32_t* q = scaledRow(t.b, t.a);
            p = scaledRow(t.a, t.b);
            for (int c = c0; c <= c1; ++c) row[c] = Blend(p[c], q[c], t.w);
        }
    }
    if (bars) return out;
    return {l.x + c0, l.y + r0, l.x + c1, l.y + r1};
}

namespace {

void FillBox(uint32_t* picture, PixelRect box, uint32_t colour) {
    for (int y = box.y0; y <= box.y1; ++y) {
        std::fill(picture + y * ScreenWidth + box.x0, picture + y * ScreenWidth + box.x1 + 1,
                  colour);
    }
}

// Text in the 8 x 8 font, each dot zoom x zoom pixels, centred on x.
void DrawText(uint32_t* picture, const char* text, int centreX, int top, int zoom,
              uint32_t colour) {
    const int letters = static_cast<int>(std::strlen(text));
    const int left = centreX - letters * 8 * zoom / 2;
    for (int i = 0; i < letters; ++i) {
        const auto& glyph = FontRows[static_cast<uint8_t>(text[i])];
        for (int y = 0; y < 8 * zoom; ++y) {
            for (int x = 0; x < 8 * zoom; ++x) {
                if (glyph[static_cast<size_t>(y / zoom)] & (0x80 >> (x / zoom))) {
                    picture[(top + y) * ScreenWidth + left + i * 8 * zoom + x] = colour;
                }
            }
        }
    }
}

}  // namespace

void MarkPaused(uint32_t* picture) {
    for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) picture[i] = (picture[i] >> 1) & 0x7F7F7Fu;
    // "Paused" in dots of 3 x 3 pixels, how to go on in dots of 2 x 2 below
    // it, and 12 pixels of black around them.
    FillBox(picture, {148, 204, 491, 275}, 0u);
    DrawText(picture, "Paused", ScreenWidth / 2, 216, 3, 0xFFFFFFu);
    DrawText(picture, "press a key or click", ScreenWidth / 2, 248, 2, 0xFFFFFFu);
}

void MarkNumLockOff(uint32_t* picture) {
    FillBox(picture, kNumLockNoteBox, 0u);
    DrawText(picture, "Num Lock is off", ScreenWidth / 2, 12, 2, 0xFFFFFFu);
}

void MarkReplay(uint32_t* picture) {
    FillBox(picture, kReplayMarkBox, 0xAA0000u);
    DrawText(picture, "REPLAY", (kReplayMarkBox.x0 + kReplayMarkBox.x1 + 1) / 2, 467, 1, 0xFFFFFFu);
}

namespace {

// The overlay's digits, 3 x 5 dots, a row of three bits each, top first;
// ":" is one dot wide.
struct SmallGlyph {
    char c;
    uint8_t width;
    uint8_t rows[5];
};
constexpr SmallGlyph kSmallGlyphs[] = {
    {'0', 3, {7, 5, 5, 5, 7}}, {'1', 3, {2, 6, 2, 2, 7}}, {'2', 3, {7, 1, 7, 4, 7}},
    {'3', 3, {7, 1, 7, 1, 7}}, {'4', 3, {5, 5, 7, 1, 1}}, {'5', 3, {7, 4, 7, 1, 7}},
    {'6', 3, {7, 4, 7, 5, 7}}, {'7', 3, {7, 1, 1, 1, 1}}, {'8', 3, {7, 5, 7, 5, 7}},
    {'9', 3, {7, 5, 7, 1, 7}}, {'/', 3, {1, 1, 2, 4, 4}}, {'x', 3, {0, 5, 2, 5, 0}},
    {':', 1, {0, 1, 0, 1, 0}},
};

const SmallGlyph* SmallGlyphOf(char c) {
    for (const SmallGlyph& g : kSmallGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

// The width of text in small glyphs of dots zoom x zoom, a dot between them.
int SmallTextWidth(const char* text, int zoom) {
    int w = 0;
    for (const char* p = text; *p; ++p)
        if (const SmallGlyph* g = SmallGlyphOf(*p)) w += (g->width + 1) * zoom;
    return w > 0 ? w - zoom : 0;
}

void DrawSmallText(uint32_t* picture, const char* text, int left, int top, int zoom,
                   uint32_t colour) {
    for (const char* p = text; *p; ++p) {
        const SmallGlyph* g = SmallGlyphOf(*p);
        if (!g) continue;
        for (int y = 0; y < 5 * zoom; ++y)
            for (int x = 0; x < g->width * zoom; ++x)
                if (g->rows[y / zoom] & (1 << (g->width - 1 - x / zoom)))
                    picture[(top + y) * ScreenWidth + left + x] = colour;
        left += (g->width + 1) * zoom;
    }
}

}  // namespace

void MarkReplayStatus(uint32_t* picture, const ReplayStatus& status) {
    const PixelRect& b = kReplayBox;
    FillBox(picture, b, 0u);
    char position[24], length[24], rate[16];
    FormatReplayTime(status.positionMs, position);
    FormatReplayTime(status.lengthMs, length);
    FormatReplayRate(status.rateNum, status.rateDen, rate);
    char line[56];
    std::snprintf(line, sizeof line, "%s/%s", position, length);
    // Twice the size while it fits, as it does below an hour.
    const int zoom = SmallTextWidth(line, 2) <= b.x1 - b.x0 - 3 ? 2 : 1;
    DrawSmallText(picture, line, b.x1 - 1 - SmallTextWidth(line, zoom), b.y0 + (zoom == 2 ? 0 : 3),
                  zoom, 0xFFFFFFu);
    // The state: two bars paused, a triangle playing, a square at the end.
    const int sx = b.x0 + 3, sy = kReplayMarkBox.y0 + 2;
    if (status.ended) {
        FillBox(picture, {sx, sy, sx + 7, sy + 9}, 0xFFFFFFu);
    } else if (status.paused) {
        FillBox(picture, {sx, sy, sx + 2, sy + 9}, 0xFFFFFFu);
        FillBox(picture, {sx + 5, sy, sx + 7, sy + 9}, 0xFFFFFFu);
    } else {
        for (int i = 0; i < 5; ++i)
            FillBox(picture, {sx, sy + i, sx + 2 * i + 1, sy + 9 - i}, 0xFFFFFFu);
    }
    const int rateZoom = SmallTextWidth(rate, 2) <= kReplayMarkBox.x0 - (sx + 11) ? 2 : 1;
    DrawSmallText(picture, rate, sx + 11, sy + (rateZoom == 2 ? 0 : 3), rateZoom, 0xFFFFFFu);
    MarkReplay(picture);
}

// Eight pixels at a time.
bool ChangedColumns(const uint8_t* now, const uint8_t* was, int& first, int& last) {
    static_assert(ScreenWidth % 8 == 0);
    auto word = [](const uint8_t* p, int x) {
        uint64_t w;
        std::memcpy(&w, p + x, sizeof w);
        return w;
    };
    int a = 0, b = ScreenWidth - 8;
    while (a < ScreenWidth && word(now, a) == word(was, a)) a += 8;
    if (a == ScreenWidth) return false;
    while (word(now, b) == word(was, b)) b -= 8;
    b += 7;
    while (now[a] == was[a]) ++a;
    while (now[b] == was[b]) --b;
    first = a;
    last = b;
    return true;
}
