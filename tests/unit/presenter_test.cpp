// How the window lays out and scales the picture: the size it opens at, the
// place of the picture in any window, and the scaled pixels.
#include "platform/presenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/font.h"

namespace {

constexpr int W = 640, H = 480;

TEST(Presenter, WindowOpensAtTheLargestWholeMultipleThatFitsWithItsFrame) {
    const struct {
        int usableW, usableH, frameW, frameH, scale;
    } cases[] = {
        {1024, 768, 0, 0, 1},  {1920, 1080, 0, 0, 2},  {1920, 1050, 2, 30, 2},
        {2560, 1440, 0, 0, 3}, {2560, 1440, 2, 30, 2}, {1280, 960, 0, 0, 2},
        {1280, 960, 0, 1, 1},  {800, 600, 0, 0, 1},    {600, 400, 0, 0, 1},
        {3840, 2160, 0, 0, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InitialWindowScale(c.usableW, c.usableH, c.frameW, c.frameH), c.scale)
            << c.usableW << "x" << c.usableH << " frame " << c.frameW << "x" << c.frameH;
    }
}

TEST(Presenter, PictureTakesTheLargest43AreaOrTheLargestWholeMultiple) {
    const struct {
        int windowW, windowH;
        bool whole;
        int x, y, w, h;
    } cases[] = {
        {640, 480, false, 0, 0, 640, 480},       {1280, 960, false, 0, 0, 1280, 960},
        {1920, 1080, false, 240, 0, 1440, 1080}, {1920, 1080, true, 320, 60, 1280, 960},
        {1000, 1000, false, 0, 125, 1000, 750},  {1000, 1000, true, 180, 260, 640, 480},
        {800, 600, false, 0, 0, 800, 600},       {800, 600, true, 80, 60, 640, 480},
        {1366, 768, false, 171, 0, 1024, 768},   {1366, 768, true, 363, 144, 640, 480},
        {320, 240, true, 0, 0, 320, 240},  // below 640 x 480 it can only shrink
    };
    for (const auto& c : cases) {
        const PictureLayout l = LayOutPicture(c.windowW, c.windowH, c.whole);
        EXPECT_EQ(l.x, c.x) << c.windowW << "x" << c.windowH << " " << c.whole;
        EXPECT_EQ(l.y, c.y) << c.windowW << "x" << c.windowH << " " << c.whole;
        EXPECT_EQ(l.w, c.w) << c.windowW << "x" << c.windowH << " " << c.whole;
        EXPECT_EQ(l.h, c.h) << c.windowW << "x" << c.windowH << " " << c.whole;
    }
}

struct Scaled {
    PictureLayout layout;
    std::vector<uint32_t> window;
    uint32_t At(int x, int y) const { return window[static_cast<size_t>(y) * layout.windowW + x]; }
};

Scaled Scale(const std::vector<uint32_t>& picture, int windowW, int windowH, bool whole) {
    Scaled s;
    s.layout = LayOutPicture(windowW, windowH, whole);
    s.window.assign(static_cast<size_t>(windowW) * windowH, 0x123456u);
    const PixelRect written = ScalePicture(s.layout, picture.data(), {0, 0, W - 1, H - 1}, true,
                                           s.window.data(), windowW);
    EXPECT_EQ(written.x0, 0);
    EXPECT_EQ(written.y0, 0);
    EXPECT_EQ(written.x1, windowW - 1);
    EXPECT_EQ(written.y1, windowH - 1);
    return s;
}

std::vector<uint32_t> Picture(const std::function<uint32_t(int, int)>& colour) {
    std::vector<uint32_t> p(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) p[static_cast<size_t>(y) * W + x] = colour(x, y);
    }
    return p;
}

TEST(Presenter, WholeMultiplesCopyEachPixelIntoASquareWithBlackBars) {
    const auto picture = Picture([](int x, int y) {
        return static_cast<uint32_t>((x * 7 + y * 13) & 0xFF) * 0x010101u ^ (x & 1 ? 0xAA0000u : 0);
    });
    for (const auto& [windowW, windowH, whole, n] :
         {std::tuple{1280, 960, false, 2}, std::tuple{1920, 1440, false, 3},
          std::tuple{1400, 1000, true, 2}, std::tuple{640, 480, false, 1}}) {
        const Scaled s = Scale(picture, windowW, windowH, whole);
        ASSERT_EQ(s.layout.w, W * n);
        for (int y = 0; y < windowH; ++y) {
            for (int x = 0; x < windowW; ++x) {
                const int px = x - s.layout.x, py = y - s.layout.y;
                const bool inside = px >= 0 && py >= 0 && px < W * n && py < H * n;
                const uint32_t want =
                    inside ? picture[static_cast<size_t>(py / n) * W + px / n] : 0;
                ASSERT_EQ(s.At(x, y), want) << windowW << "x" << windowH << " at " << x << "," << y;
            }
        }
    }
}

// One white picture column (or row) on black: its share of the window row
// (or column) and how many window pixels it touches, and how many of those
// are blends.
struct Spread {
    double share = 0;
    int touched = 0;
    int blended = 0;
};

Spread ColumnSpread(const Scaled& s, int row) {
    Spread sp;
    for (int x = 0; x < s.layout.windowW; ++x) {
        const uint32_t v = s.At(x, row) & 0xFF;
        sp.share += v / 255.0;
        sp.touched += v != 0;
        sp.blended += v != 0 && v != 0xFF;
    }
    return sp;
}

TEST(Presenter, SharpScalingGivesEveryPictureColumnAndRowItsShareAndBlendsOnlyAtEdges) {
    for (const auto& [windowW, windowH] :
         {std::pair{1920, 1080}, std::pair{800, 600}, std::pair{1000, 750}, std::pair{1024, 768},
          std::pair{700, 525}}) {
        const PictureLayout l = LayOutPicture(windowW, windowH, false);
        const double scale = static_cast<double>(l.w) / W;
        for (int k : {0, 1, 2, 3, 100, 101, 321, 638, 639}) {
            const Scaled s = Scale(Picture([k](int x, int) { return x == k ? 0xFFFFFFu : 0u; }),
                                   windowW, windowH, false);
            const Spread sp = ColumnSpread(s, l.y + l.h / 2);
            const std::string where = std::to_string(windowW) + "x" + std::to_string(windowH) +
                                      " column " + std::to_string(k);
            // Nearest sampling would give whole pixels, some columns one more than their
            // neighbours; here each keeps its share, blending one pixel at either edge.
            EXPECT_NEAR(sp.share, scale, 0.02) << where;
            EXPECT_LE(sp.blended, 2) << where;
            EXPECT_LE(sp.touched, static_cast<int>(scale) + 2) << where;
            EXPECT_GE(sp.touched - sp.blended, static_cast<int>(scale) - 1) << where;
        }
        // Rows alike: a white picture row, down the middle window column.
        const Scaled s = Scale(Picture([](int, int y) { return y == 240 ? 0xFFFFFFu : 0u; }),
                               windowW, windowH, false);
        double share = 0;
        int blended = 0;
        for (int y = 0; y < windowH; ++y) {
            const uint32_t v = s.At(l.x + l.w / 2, y) & 0xFF;
            share += v / 255.0;
            blended += v != 0 && v != 0xFF;
        }
        EXPECT_NEAR(share, static_cast<double>(l.h) / H, 0.02) << windowW << "x" << windowH;
        EXPECT_LE(blended, 2) << windowW << "x" << windowH;
        // The bars stay black.
        EXPECT_EQ(s.At(0, 0), 0u);
        EXPECT_EQ(s.At(windowW - 1, windowH - 1), 0u);
    }
}

// A change redraws the window pixels of its own picture pixels, exactly as a
// whole redraw draws them, and nothing else.
TEST(Presenter, OnlyTheWindowPixelsOfChangedPicturePixelsAreWritten) {
    const auto picture = Picture([](int x, int y) { return (x ^ y) & 1 ? 0xFFFFFFu : 0u; });
    const struct {
        int windowW, windowH;
        PixelRect changed;
    } cases[] = {
        {1000, 750, {0, 100, W - 1, 101}},  // two whole rows
        {1000, 750, {220, 50, 236, 66}},    // one cell of the well
        {1280, 960, {220, 50, 256, 86}},    // whole multiple: an exact copy
        {640, 480, {639, 479, 639, 479}},   // the last pixel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.windowW) + " " + std::to_string(c.changed.x0) + "," +
                     std::to_string(c.changed.y0));
        const PictureLayout l = LayOutPicture(c.windowW, c.windowH, false);
        const size_t n = static_cast<size_t>(c.windowW) * c.windowH;
        std::vector<uint32_t> part(n, 0x123456u), whole(n, 0x123456u);
        const PixelRect w =
            ScalePicture(l, picture.data(), c.changed, false, part.data(), c.windowW);
        ScalePicture(l, picture.data(), {0, 0, W - 1, H - 1}, false, whole.data(), c.windowW);
        ASSERT_LE(w.x0, w.x1);
        ASSERT_LE(w.y0, w.y1);
        // The rectangle lies where the change lies, within a window pixel's blend.
        const double sx = static_cast<double>(l.w) / W, sy = static_cast<double>(l.h) / H;
        EXPECT_NEAR(w.x0, l.x + c.changed.x0 * sx, 2);
        EXPECT_NEAR(w.y0, l.y + c.changed.y0 * sy, 2);
        EXPECT_NEAR(w.x1, l.x + (c.changed.x1 + 1) * sx - 1, 2);
        EXPECT_NEAR(w.y1, l.y + (c.changed.y1 + 1) * sy - 1, 2);
        for (int y = 0; y < c.windowH; ++y) {
            for (int x = 0; x < c.windowW; ++x) {
                const size_t i = static_cast<size_t>(y) * c.windowW + x;
                const bool inside = x >= w.x0 && x <= w.x1 && y >= w.y0 && y <= w.y1;
                ASSERT_EQ(part[i], inside ? whole[i] : 0x123456u) << x << "," << y;
            }
        }
    }
}

// A picture of many colours, so that a mark's pixels cannot match it by chance.
std::vector<uint32_t> Busy() {
    return Picture(
        [](int x, int y) { return static_cast<uint32_t>(x * 2654435761u ^ y * 40503u); });
}

// Where a mark may write: its box.
bool Inside(PixelRect r, int x, int y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

// The text drawn in the 8 x 8 font with its left edge at x, each dot zoom x
// zoom pixels: fg on the font's dots, bg between them. Returns the first
// pixel that differs, or "".
std::string TextAt(const std::vector<uint32_t>& p, const char* text, int left, int top, int zoom,
                   uint32_t fg, uint32_t bg) {
    for (size_t i = 0; i < std::strlen(text); ++i) {
        const auto& glyph = FontRows[static_cast<uint8_t>(text[i])];
        for (int y = 0; y < 8 * zoom; ++y) {
            for (int x = 0; x < 8 * zoom; ++x) {
                const int px = left + static_cast<int>(i) * 8 * zoom + x, py = top + y;
                const bool dot = glyph[static_cast<size_t>(y / zoom)] & (0x80 >> (x / zoom));
                if (p[static_cast<size_t>(py) * W + px] != (dot ? fg : bg))
                    return std::string(text) + " at " + std::to_string(px) + "," +
                           std::to_string(py);
            }
        }
    }
    return "";
}

// Every pixel outside box is as it was, every pixel of box other than the
// text's has colour bg; "" or the first pixel that is not.
std::string BoxAround(const std::vector<uint32_t>& p, const std::vector<uint32_t>& was,
                      PixelRect box, PixelRect text, uint32_t bg) {
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            const bool ok = !Inside(box, x, y) ? p[i] == was[i] : Inside(text, x, y) || p[i] == bg;
            if (!ok) return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return "";
}

TEST(Presenter, PauseMarkDimsThePictureAndSaysHowToGoOn) {
    auto picture = Picture([](int, int) { return 0xAAAAAAu; });
    MarkPaused(picture.data());
    EXPECT_EQ(picture[0], 0x555555u);
    EXPECT_EQ(picture[static_cast<size_t>(479) * W + 639], 0x555555u);
    // "Paused" in dots of 3 x 3 and the way on in dots of 2 x 2, centred,
    // in a black box 12 pixels wider all round.
    EXPECT_EQ(TextAt(picture, "Paused", 248, 216, 3, 0xFFFFFFu, 0u), "");
    EXPECT_EQ(TextAt(picture, "press a key or click", 160, 248, 2, 0xFFFFFFu, 0u), "");
    const auto dim = Picture([](int, int) { return 0x555555u; });
    EXPECT_EQ(BoxAround(picture, dim, {148, 204, 491, 275}, {160, 216, 479, 263}, 0u), "");
    // Any colour is halved, channel by channel.
    auto busy = Busy();
    const auto was = busy;
    MarkPaused(busy.data());
    for (size_t i : {size_t{0}, size_t{W + 7}, size_t{W * H - 1}})
        EXPECT_EQ(busy[i], (was[i] >> 1) & 0x7F7F7Fu) << i;
}

// The note and the replay's mark write their box alone, the same pixels
// over any picture, so that drawing them again after a change of the
// picture under them leaves them as they were.
TEST(Presenter, NumLockNoteAndReplayMarkWriteTheirBoxAlone) {
    for (int round = 0; round < 2; ++round) {
        auto picture = round ? Busy() : Picture([](int, int) { return 0xFFFFFFu; });
        const auto was = picture;
        MarkNumLockOff(picture.data());
        EXPECT_EQ(TextAt(picture, "Num Lock is off", 200, 12, 2, 0xFFFFFFu, 0u), "");
        EXPECT_EQ(BoxAround(picture, was, kNumLockNoteBox, {200, 12, 439, 27}, 0u), "");
        EXPECT_EQ(kNumLockNoteBox.y0, 4);  // at the top of the picture, 256 x 32
        EXPECT_EQ(kNumLockNoteBox.x1 - kNumLockNoteBox.x0 + 1, 256);
        EXPECT_EQ(kNumLockNoteBox.y1 - kNumLockNoteBox.y0 + 1, 32);

        auto marked = picture;
        MarkReplay(marked.data());
        EXPECT_EQ(TextAt(marked, "REPLAY", 587, 467, 1, 0xFFFFFFu, 0xAA0000u), "");
        EXPECT_EQ(BoxAround(marked, picture, kReplayMarkBox, {587, 467, 634, 474}, 0xAA0000u), "");
        EXPECT_EQ(kReplayMarkBox.x1, W - 3);  // the bottom right corner, 54 x 14
        EXPECT_EQ(kReplayMarkBox.y1, H - 3);
        EXPECT_EQ(kReplayMarkBox.x1 - kReplayMarkBox.x0 + 1, 54);

        auto again = marked;
        MarkReplay(again.data());
        MarkNumLockOff(again.data());
        EXPECT_EQ(again, marked);
    }
}

}  // namespace
