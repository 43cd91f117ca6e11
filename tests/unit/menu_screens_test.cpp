// The menu screen and the help page, pixel for pixel: each box, caption and
// line at the place and in the colours of the layout, painted from the font's
// glyph rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/game_texts_shared.h"
#include "menus/main_menu.h"
#include "menus/menu_texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "support/screen_picture.h"
#include "support/test_support.h"
#include "ui/texts.h"

namespace {

// Checks both screens against a picture painted here from tables of boxes and lines. Each table
// text goes through Descramble, has its length checked and is painted into a Picture, and
// Differences gives an empty string when that picture and the screen agree. The menu is read
// straight from the screen after DrawMenu, while the help page is reached by running MainMenu on a
// key script and comes back as a PNG.
struct CaptionBox {
    int x1, y1, x2, y2;
    uint8_t c;
    const CountedString& caption;
    int length;  // stored length, for which the layout is made
    int tx, ty;  // the caption's top-left corner: centred, 6 pixels down
};

// The caption's place is worked out for one length, so a text of another length is reported here
// by its box. In the tables tx is the middle of the box, less 4 pixels a character, plus 2: for
// 110 to 200 and 4 characters, 155 - 16 + 2 = 141. A failed check does not stop the painting.
void PaintCaptionBox(Picture& p, const CaptionBox& b) {
    const CountedString caption = Descramble(b.caption);
    EXPECT_EQ(caption.Length, b.length) << "box at " << b.x1 << "," << b.y1;
    PaintCaptionBox(p, b.x1, b.y1, b.x2, b.y2, b.c, caption, b.tx, b.ty);
}

TEST(MenuScreens, DrawMenuDrawsTheBoxesOnACleanScreen) {
    OpenTestScreen();
    // Soil all 640 x 480 pixels and the background colour first, so that the test fails if
    // DrawMenu leaves either as it was.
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
    Picture want;
    for (const CaptionBox& b : boxes) PaintCaptionBox(want, b);
    EXPECT_EQ(Differences(want, ScreenPixel), "");
    // The picture is compared by colour number, which does not show what colour 0 looks like; the
    // palette does.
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
    // The shot must come after I, which opens the help page, and before x, which leaves it; Esc
    // and Y then let MainMenu return.
    ASSERT_TRUE(ParseKeyScript("I shot:help.png x Esc Y", options.script, error));
    // The limit is a point on the virtual clock in milliseconds, so the hour is counted from the
    // time already reached.
    options.maxMs = VirtualUs() / 1000 + 3600000;
    ASSERT_TRUE(StartHeadless(options, error));
    SetStartupTextMode(3);
    OpenTestScreen();
    MainMenu();
    const Image help = ReadPng("help.png");
    // The script and limit are dropped and the old folder restored before the size is asserted,
    // since a failed ASSERT leaves the test at once.
    StartHeadless(HeadlessOptions{}, error);
    ASSERT_EQ(chdir(cwd), 0);
    SetHeadlessThrowOnHalt(false);
    ASSERT_EQ(help.width, 640);
    ASSERT_EQ(help.height, 480);

    Picture want;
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
                              // The painted colours lie below 16, so a pixel that matches none of
                              // the 16 counts as a difference.
                              return uint8_t{255};
                          }),
              "");
}

}  // namespace
