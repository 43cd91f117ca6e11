// A whole session through fourfall-headless: the menu, a game, the name
// entry, the table, the help page and the quit question, with the score file
// checked byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "menus/high_scores.h"
#include "menus/main_menu.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "support/test_support.h"
#include "ui/boxes.h"
#include "ui/text.h"

namespace {

// The new record: "Ann", 130 points, 9 May 2024.
std::string AnnRecord() { return ScoreRecordBytes("Ann", 130, "2024 5 9"); }

// Pixels of a shot that differ from the screen drawn here, inside a rectangle.
int Differences(const Image& shot, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += shot.At(x, y) != EgaRgb(GetPixel(x, y));
    return n;
}

// Runs fn with keys queued and Halt turned into an exception.
template <typename Fn>
void WithKeys(const char* keys, Fn fn) {
    SetHeadlessThrowOnHalt(true);
    while (KeyPressed()) ReadKey();
    for (const char* k = keys; *k; ++k) PushKeystroke(static_cast<uint8_t>(*k), 0);
    fn();
    while (KeyPressed()) ReadKey();
    SetHeadlessThrowOnHalt(false);
}

TEST(MenuSession, FromStartToQuit) {
    const std::string dir = MakeTempDir();
    std::string out;
    const int code =
        RunIn(dir,
              Quote(FOURFALL_HEADLESS) +
                  " --start '2024-05-09 12:00:00.00' --keys '5 shot:menu.png Enter Space wait:200 "
                  "Space wait:200 Esc shot:final.png x wait:1500 A n n shot:entry.png Enter "
                  "shot:table.png Esc shot:menu2.png L shot:table2.png Esc I shot:help.png x Esc "
                  "shot:quit.png Y x'",
              &out);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ReadFile(dir + "/fourfall.hsc"), AnnRecord());

    // The menu with level 5; the speed field holds the run's own measure.
    const Image menu = ReadPng(dir + "/menu.png");
    ASSERT_EQ(menu.width, 640);
    OpenTestScreen();
    DrawMenu();
    DrawNumberBox(135, 175, 90, 3, 5);
    DrawShadowText(370, 90, Text("--"), 3);
    DrawNumberBox(450, 520, 90, 3, 17);
    EXPECT_EQ(Differences(menu, 0, 0, 639, 87), 0);
    EXPECT_EQ(Differences(menu, 0, 105, 639, 479), 0);
    EXPECT_EQ(Differences(menu, 0, 88, 249, 104), 0);
    EXPECT_EQ(Differences(menu, 291, 88, 639, 104), 0);
    int digits = 0;
    for (int y = 92; y <= 99; ++y)
        for (int x = 250; x <= 290; ++x) digits += menu.At(x, y) == EgaRgb(11);
    EXPECT_GT(digits, 20);

    // The final score over the game screen.
    const Image final = ReadPng(dir + "/final.png");
    ASSERT_EQ(final.width, 640);
    OpenTestScreen();
    Score = 130;
    ShowFinalScore();
    EXPECT_EQ(Differences(final, 220, 100, 418, 140), 0);
    EXPECT_EQ(final.At(212, 50), EgaRgb(7));  // the game's left wall is still there

    // The name entry with the name typed, as EnterName draws it here.
    const Image entry = ReadPng(dir + "/entry.png");
    ASSERT_EQ(entry.width, 640);
    OpenTestScreen();
    WithKeys("Ann\r", [] { EnterName(); });
    EXPECT_EQ(Differences(entry, 0, 0, 639, 479), 0);

    // The table with the new entry marked, after the game and again from "L".
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    OpenTestScreen();
    CurrentEntry = RecordFromBytes(reinterpret_cast<const uint8_t*>(AnnRecord().data()));
    WithKeys("q", [] { HighScores(0); });
    ASSERT_EQ(chdir(cwd), 0);
    for (const char* name : {"/table.png", "/table2.png"}) {
        const Image table = ReadPng(dir + name);
        ASSERT_EQ(table.width, 640);
        EXPECT_EQ(Differences(table, 0, 0, 639, 479), 0) << name;
        EXPECT_EQ(table.At(70, 36), EgaRgb(GetPixel(70, 36)));
    }
    EXPECT_GT(CountColor(60, 34, 600, 41, 10), 0);    // row 1 in colour 2
    EXPECT_GT(CountColor(60, 435, 200, 442, 10), 0);  // the line under the panel
    EXPECT_EQ(CountColor(60, 54, 600, 61, 10) + CountColor(60, 54, 600, 61, 12), 0);

    // The menu after the table: its fields drawn again.
    const Image menu2 = ReadPng(dir + "/menu2.png");
    ASSERT_EQ(menu2.width, 640);
    EXPECT_EQ(menu2.At(110, 70), EgaRgb(7));
    EXPECT_EQ(menu2.At(200, 110), EgaRgb(0));

    // The help page and the quit question over the menu.
    const Image help = ReadPng(dir + "/help.png");
    ASSERT_EQ(help.width, 640);
    EXPECT_EQ(help.At(5, 5), EgaRgb(7));
    EXPECT_EQ(help.At(30, 28), EgaRgb(7));
    EXPECT_EQ(help.At(610, 426), EgaRgb(0));
    const Image quit = ReadPng(dir + "/quit.png");
    ASSERT_EQ(quit.width, 640);
    EXPECT_EQ(quit.At(200, 230), EgaRgb(7));
    EXPECT_EQ(quit.At(440, 260), EgaRgb(0));
    EXPECT_EQ(quit.At(120, 220), EgaRgb(7));  // menu line 3 still stands beside it
    std::filesystem::remove_all(dir);
}

// A score file whose length is not a whole number of records stops the run
// with error 100, one line on standard output, the file untouched.
TEST(MenuSession, PartialRecordStopsTheRun) {
    const std::string dir = MakeTempDir();
    const std::string file = AnnRecord() + AnnRecord().substr(0, 20);
    WriteFile(dir + "/fourfall.hsc", file);
    std::string out;
    const int code = RunIn(dir, Quote(FOURFALL_HEADLESS) + " --keys 'L x Esc Y x'", &out);
    EXPECT_EQ(code, 100);
    EXPECT_EQ(out, "Runtime error 100: cannot read a record of fourfall.hsc\n");
    EXPECT_EQ(ReadFile(dir + "/fourfall.hsc"), file);
    std::filesystem::remove_all(dir);
}

}  // namespace
