// The menu screen and the help page, pixel for pixel: each box, caption and
// line at the place and in the colours the layout gives, painted here from the
// font's glyph rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game_texts_shared.h"
#include "menus/main_menu.h"
#include "menus/menu_texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "support/test_support.h"
#include "ui/texts.h"

namespace {

// The expected screen, one colour number a pixel; it starts black.
struct Screen {
    std::vector<uint8_t> px = std::vector<uint8_t>(640 * 480, 0);
    void Set(int x, int y, uint8_t c) { px[y * 640 + x] = c; }
    uint8_t At(int x, int y) const { return px[y * 640 + x]; }
};

// A bevelled box: light grey top and left edges, black bottom and right edges
// (the top-right and bottom-left corners stay grey), dark grey inside.
void PaintBevel(Screen& s, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) s.Set(x, y, 8);
    for (int x = x1; x <= x2; ++x) s.Set(x, y1, 7);
    for (int y = y1; y <= y2; ++y) s.Set(x1, y, 7);
    for (int x = x1 + 1; x <= x2; ++x) s.Set(x, y2, 0);
    for (int y = y1 + 1; y <= y2; ++y) s.Set(x2, y, 0);
}

// The black corner mark of a caption box: an outline 4 pixels wide, 3 high.
void PaintCornerMark(Screen& s, int x1, int y1) {
    for (int x = x1 + 2; x <= x1 + 5; ++x) s.Set(x, y1 + 2, 0), s.Set(x, y1 + 4, 0);
    s.Set(x1 + 2, y1 + 3, 0);
    s.Set(x1 + 5, y1 + 3, 0);
}

// The marks over a lower-case letter in the cell at cx of a line at y, from
// column cx + 1 and row y - 1 for the shadow layer, one pixel left and up for
// the face layer.
const char* const kCaron[3] = {"##..##", ".####.", "..##.."};
const char* const kAcute[3] = {"....##", "...##.", "..##.."};

void PaintMark(Screen& s, int cx, int y, const char* const (&rows)[3], uint8_t c) {
    for (int layer = 0; layer < 2; ++layer) {
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 6; ++i) {
                if (rows[r][i] == '#') s.Set(cx + 1 - layer + i, y - 1 - layer + r, c + 8 * layer);
            }
        }
    }
}

// Glyphs of text with their top-left corner at (x, y), set pixels only.
void PaintGlyphs(Screen& s, int x, int y, const std::string& text, uint8_t c) {
    for (size_t k = 0; k < text.size(); ++k) {
        const auto& glyph = FontRows[static_cast<uint8_t>(text[k])];
        for (int r = 0; r < 8; ++r) {
            for (int i = 0; i < 8; ++i) {
                if ((glyph[r] >> (7 - i)) & 1) s.Set(x + 8 * static_cast<int>(k) + i, y + r, c);
            }
        }
    }
}

// A line in shadow colour c: the marks first (accented lines take their
// markers out), then the shadow one pixel right and down, then the face.
void PaintText(Screen& s, int x, int y, const CountedString& text, uint8_t c, bool accented) {
    std::string drawn;
    for (int i = 0; i < text.Length; ++i) {
        const uint8_t ch = text.Chars[i];
        if (accented && (ch == 30 || ch == 31)) {
            const char next = i + 1 < text.Length ? static_cast<char>(text.Chars[i + 1]) : 0;
            const int cx = x + 8 * static_cast<int>(drawn.size());
            if (ch == 30 && (next == 'c' || next == 's' || next == 'z')) {
                PaintMark(s, cx, y, kCaron, c);
            } else if (ch == 31 && next == 'c') {
                PaintMark(s, cx, y, kAcute, c);
            } else {
                ADD_FAILURE() << "a mark these screens do not use, at " << i + 1;
            }
            continue;
        }
        drawn += static_cast<char>(ch);
    }
    PaintGlyphs(s, x + 1, y + 1, drawn, c);
    PaintGlyphs(s, x, y, drawn, static_cast<uint8_t>(c + 8));
}

// The first pixels, at most five, where the screen differs from the picture.
std::string Differences(const Screen& want, const std::function<uint8_t(int x, int y)>& got) {
    std::string out;
    int n = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (got(x, y) == want.At(x, y)) continue;
            if (++n <= 5) {
                out += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                       std::to_string(got(x, y)) + ", not " + std::to_string(want.At(x, y)) + ";";
            }
        }
    }
    return n == 0 ? "" : std::to_string(n) + " pixels differ:" + out;
}

uint8_t ScreenPixel(int x, int y) {
    return GetPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

struct CaptionBox {
    int x1, y1, x2, y2;
    uint8_t c;
    const CountedString& caption;
    int length;  // stored length, for which the layout is made
    int tx, ty;  // the caption's top-left corner: centred, 6 pixels down
};

void PaintCaptionBox(Screen& s, const CaptionBox& b) {
    const CountedString caption = Descramble(b.caption);
    EXPECT_EQ(caption.Length, b.length) << "box at " << b.x1 << "," << b.y1;
    PaintBevel(s, b.x1, b.y1, b.x2, b.y2);
    PaintText(s, b.tx, b.ty, caption, b.c, true);
    PaintCornerMark(s, b.x1, b.y1);
}

TEST(MenuScreens, DrawMenuDrawsTheBoxesOnACleanScreen) {
    OpenTestScreen();
    SetFillStyle(1, 13);
    Bar(0, 0, 639, 479);
    SetBkColor(5);
    DrawMenu();

    const CaptionBox boxes[] = {
        // clang-format off
        {110, 70, 200, 110, 2, LevelCaptionText, 4, 141, 76},
        {220, 70, 310, 110, 2, SpeedCaptionText, 3, 255, 76},
        {330, 70, 420, 110, 2, SoundCaptionText, 4, 361, 76},
        {440, 70, 530, 110, 2, StyleCaptionText, 4, 471, 76},
        {10,  10, 630, 35,  4, MenuTitleText,    6, 298, 16},
        {120, 140, 520, 170, 1, MenuLine1Text,  19, 246, 146},
        {120, 180, 520, 210, 2, MenuLine2Text,   8, 290, 186},
        {120, 220, 520, 250, 3, MenuLine3Text,  12, 274, 226},
        {120, 260, 520, 290, 4, MenuLine4Text,  16, 258, 266},
        {120, 300, 520, 330, 5, MenuLine5Text,  26, 218, 306},
        {120, 340, 520, 370, 6, MenuLine6Text,  19, 246, 346},
        {10,  450, 630, 475, 6, MenuBottomText, 45, 142, 456},
        // clang-format on
    };
    Screen want;
    for (const CaptionBox& b : boxes) PaintCaptionBox(want, b);
    EXPECT_EQ(Differences(want, ScreenPixel), "");
    uint32_t rgb[16];
    ScreenPalette(rgb);
    EXPECT_EQ(rgb[0], 0u);  // background colour 0
}

TEST(MenuScreens, HelpPage) {
    SetHeadlessThrowOnHalt(true);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string dir = MakeTempDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(ParseKeyScript("I shot:help.png x Esc Y", options.script, error));
    options.maxMs = VirtualUs() / 1000 + 3600000;
    ASSERT_TRUE(StartHeadless(options, error));
    SetStartupTextMode(3);
    OpenTestScreen();
    MainMenu();
    const Image help = ReadPng("help.png");
    StartHeadless(HeadlessOptions{}, error);
    ASSERT_EQ(chdir(cwd), 0);
    SetHeadlessThrowOnHalt(false);
    ASSERT_EQ(help.width, 640);
    ASSERT_EQ(help.height, 480);

    Screen want;
    PaintCaptionBox(want, {5, 5, 635, 475, 2, HelpTitleText, 22, 234, 11});
    PaintBevel(want, 30, 28, 610, 426);
    const struct {
        bool accented;  // drawn by DrawAccentedText, else by DrawShadowText
        int x, y;
        uint8_t c;
        const CountedString& text;
        int length;
    } lines[] = {
        // clang-format off
        {false, 225, 410, 6, HelpFootText,   30},
        {true,  50,  50,  4, HelpLine1Text,  26},
        {false, 50,  80,  7, HelpLine2Text,  59},
        {false, 50,  110, 7, HelpLine3Text,  33},
        {false, 50,  140, 4, HelpLine4Text,   6},
        {true,  50,  170, 4, HelpLine5Text,  32},
        {true,  50,  200, 4, HelpLine6Text,  44},
        {false, 50,  230, 4, HelpLine7Text,  17},
        {false, 50,  260, 1, HelpLine8Text,  28},
        {false, 114, 290, 1, HelpLine9Text,  17},
        {false, 74,  320, 1, HelpLine10Text, 32},
        {true,  50,  360, 3, HelpLine11Text, 64},
        {true,  50,  372, 3, HelpLine12Text, 67},
        // clang-format on
    };
    for (const auto& l : lines) {
        const CountedString text = Descramble(l.text);
        EXPECT_EQ(text.Length, l.length) << "line at " << l.x << "," << l.y;
        PaintText(want, l.x, l.y, text, l.c, l.accented);
    }
    // The screenshot holds colours; take each back to its colour number.
    EXPECT_EQ(Differences(want,
                          [&help](int x, int y) {
                              for (uint8_t c = 0; c < 16; ++c)
                                  if (help.At(x, y) == EgaRgb(c)) return c;
                              return uint8_t{255};
                          }),
              "");
}

}  // namespace
