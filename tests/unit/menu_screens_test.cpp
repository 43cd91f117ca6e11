// The menu screen and the help page at their coordinates and colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "game/game_texts_shared.h"
#include "menus/main_menu.h"
#include "menus/menu_texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "support/test_support.h"
#include "ui/boxes.h"
#include "ui/text.h"

namespace {

TEST(MenuScreens, DrawMenuDrawsTheBoxesOnACleanScreen) {
    OpenTestScreen();
    SetFillStyle(1, 13);
    Bar(0, 0, 639, 479);
    SetBkColor(5);
    DrawMenu();
    const auto menu = ScreenRows(0, 0, 639, 479);

    OpenTestScreen();
    const struct {
        int16_t x1, y1, x2, y2;
        uint8_t c;
        CountedString text;
    } boxes[] = {
        {110, 70, 200, 110, 2, LevelCaptionText}, {220, 70, 310, 110, 2, SpeedCaptionText},
        {330, 70, 420, 110, 2, SoundCaptionText}, {440, 70, 530, 110, 2, StyleCaptionText},
        {10, 10, 630, 35, 4, MenuTitleText},      {120, 140, 520, 170, 1, MenuLine1Text},
        {120, 180, 520, 210, 2, MenuLine2Text},   {120, 220, 520, 250, 3, MenuLine3Text},
        {120, 260, 520, 290, 4, MenuLine4Text},   {120, 300, 520, 330, 5, MenuLine5Text},
        {120, 340, 520, 370, 6, MenuLine6Text},   {10, 450, 630, 475, 6, MenuBottomText},
    };
    for (const auto& b : boxes) DrawCaptionBox(b.x1, b.y1, b.x2, b.y2, b.c, Descramble(b.text));
    const auto want = ScreenRows(0, 0, 639, 479);
    for (int y = 0; y < 480; ++y) ASSERT_EQ(menu[y], want[y]) << "row " << y;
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

    OpenTestScreen();
    DrawCaptionBox(5, 5, 635, 475, 2, Descramble(HelpTitleText));
    DrawBevel(30, 28, 610, 426);
    const struct {
        bool accented;
        int16_t x, y;
        uint8_t c;
        CountedString text;
    } lines[] = {
        {false, 225, 410, 6, HelpFootText},  {true, 50, 50, 4, HelpLine1Text},
        {false, 50, 80, 7, HelpLine2Text},   {false, 50, 110, 7, HelpLine3Text},
        {false, 50, 140, 4, HelpLine4Text},  {true, 50, 170, 4, HelpLine5Text},
        {true, 50, 200, 4, HelpLine6Text},   {false, 50, 230, 4, HelpLine7Text},
        {false, 50, 260, 1, HelpLine8Text},  {false, 114, 290, 1, HelpLine9Text},
        {false, 74, 320, 1, HelpLine10Text}, {true, 50, 360, 3, HelpLine11Text},
        {true, 50, 372, 3, HelpLine12Text},
    };
    for (const auto& l : lines) {
        if (l.accented) {
            DrawAccentedText(l.x, l.y, Descramble(l.text), l.c);
        } else {
            DrawShadowText(l.x, l.y, Descramble(l.text), l.c);
        }
    }
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(help.At(x, y), EgaRgb(GetPixel(x, y))) << x << "," << y;
    // The first line's š has its caron, above the text's top row.
    EXPECT_GT(CountColor(50, 46, 262, 49, 12), 0);
}

}  // namespace
