// The main menu's keys, run in-process with a key script as the runner uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/game_texts_shared.h"
#include "menus/high_scores.h"
#include "menus/main_menu.h"
#include "menus/menu_texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "support/screen_picture.h"
#include "support/test_support.h"

namespace {

class MenuKeysTest : public ::testing::Test {
   protected:
    void SetUp() override {
        SetHeadlessThrowOnHalt(true);
        while (KeyPressed()) ReadKey();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_ = buf;
        dir_ = MakeTempDir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        SpeedFactor = 3433;
        CurrentEntry = ScoreRecord{};
    }
    void TearDown() override {
        std::string error;
        StartHeadless(HeadlessOptions{}, error);
        while (KeyPressed()) ReadKey();
        SetStartupTextMode(3);
        EXPECT_EQ(chdir(saved_.c_str()), 0);
        std::filesystem::remove_all(dir_);
        SetHeadlessThrowOnHalt(false);
    }
    // Runs MainMenu from the program's start state; the exit code when the
    // run was stopped, -1 when the menu returned.
    int Run(const std::string& script, uint16_t textMode = 3) {
        HeadlessOptions options;
        std::string error;
        EXPECT_TRUE(ParseKeyScript(script, options.script, error)) << error;
        options.maxMs = VirtualUs() / 1000 + 3600000;
        EXPECT_TRUE(StartHeadless(options, error)) << error;
        SetStartupTextMode(textMode);
        OpenTestScreen();
        Score = 0;
        SoundOn = 0;
        Level = 0;
        BlockStyle = 0;
        LastKey = 0;
        try {
            MainMenu();
        } catch (const HeadlessExit& e) {
            return e.code;
        }
        return -1;
    }
    std::string saved_, dir_;
};

TEST_F(MenuKeysTest, SettingKeys) {
    const struct {
        const char* script;
        int level, style, sound;
    } cases[] = {
        {"Esc Y", 1, 17, 0},
        {"5 Esc Y", 5, 17, 0},
        {"9 1 Esc y", 1, 17, 0},
        {"0 5 Esc Y", 5, 17, 0},
        {"0 0 5 Esc Y", 5, 17, 0},
        {"0 + Esc Y", 1, 18, 0},
        {"+ + + + + + + + + + Esc Y", 1, 25, 0},
        {"- - - - - - - - - - - - - - - - - - Esc Y", 1, 1, 0},
        {"+ - - Esc Y", 1, 16, 0},
        {"S Esc Y", 1, 17, 1},
        {"s S s Esc Y", 1, 17, 1},
        // Ignored keys: no command, and nothing is redrawn.
        {"x Tab Space . Up Left F1 7 Esc Y", 7, 17, 0},
        // The scan code of Delete is "S".
        {"Del Esc Y", 1, 17, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Run(c.script), -1);
        EXPECT_EQ(Level, c.level);
        EXPECT_EQ(BlockStyle, c.style);
        EXPECT_EQ(SoundOn, c.sound);
        EXPECT_EQ(LastKey, 27);
    }
}

// The four boxes at the top of the menu, whose fields show the settings.
void PaintSettingBoxes(Picture& p) {
    PaintCaptionBox(p, 110, 70, 200, 110, 2, Descramble(LevelCaptionText), 141, 76);
    PaintCaptionBox(p, 220, 70, 310, 110, 2, Descramble(SpeedCaptionText), 255, 76);
    PaintCaptionBox(p, 330, 70, 420, 110, 2, Descramble(SoundCaptionText), 361, 76);
    PaintCaptionBox(p, 440, 70, 530, 110, 2, Descramble(StyleCaptionText), 471, 76);
}

// The value fields as the last pass drew them, under the quit question.
TEST_F(MenuKeysTest, ValueFieldsShowTheSettings) {
    ASSERT_EQ(Run("7 + + S S S Esc Y"), -1);
    Picture want;
    PaintSettingBoxes(want);
    PaintNumberField(want, 135, 175, 90, 3, "7", 153);
    PaintNumberField(want, 250, 280, 90, 3, "3433", 251);
    PaintText(want, 370, 90, Descramble(SoundOnText), 3);
    PaintNumberField(want, 450, 520, 90, 3, "19", 479);
    EXPECT_EQ(Differences(want, ScreenPixel, 110, 70, 530, 110), "");

    // "S" draws the sound box again, so the old text goes.
    ASSERT_EQ(Run("S S Esc Y"), -1);
    Picture off;
    PaintSettingBoxes(off);
    PaintText(off, 370, 90, Descramble(SoundOffText), 3);
    EXPECT_EQ(Differences(off, ScreenPixel, 330, 70, 420, 110), "");
}

TEST_F(MenuKeysTest, QuitQuestionAnswers) {
    // Y ends the menu under the question; Escape redraws the menu and ends it.
    for (const char* script : {"Esc Y", "Esc y", "Esc Esc"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Run(script), -1);
        EXPECT_EQ(LastKey, 27);
        const bool question = script[4] != 'E';
        EXPECT_EQ(GetPixel(200, 230), question ? 7 : 8);
        EXPECT_EQ(CountColor(200, 236, 440, 243, 10) > 0, question);
    }
    // Any other answer: the menu stays.
    EXPECT_EQ(Run("Esc n 4 Esc 0 Esc Y"), -1);
    EXPECT_EQ(Level, 4);
    // No "0" prefix in the answer: "0" answers, then Y is no menu command.
    EXPECT_EQ(Run("Esc 0 Y 3 Esc Y"), -1);
    EXPECT_EQ(Level, 3);
}

// The keys that closed the table, the help page and a game are no commands
// of the menu: an Escape there does not end it.
TEST_F(MenuKeysTest, ClosingKeysAreNotTakenAsCommands) {
    WriteFile("fourfall.hsc", ScoreRecordBytes("Bo", 16, "1996 3 7"));
    for (const char* script : {"L Esc 5 Esc Y", "l 8 5 Esc Y", "I Esc 5 Esc Y",
                               "Enter Esc wait:10 Esc wait:10 Esc 5 Esc Y"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Run(script), -1);
        EXPECT_EQ(Level, 5);
    }
}

TEST_F(MenuKeysTest, HelpPageFromPageUpAndAKeyWaitingAfterIt) {
    ASSERT_EQ(Run("PgUp shot:help.png x Esc Y"), -1);
    const Image help = ReadPng("help.png");
    ASSERT_EQ(help.width, 640);
    EXPECT_EQ(help.At(30, 28), EgaRgb(7));  // the help page's inner panel
    EXPECT_EQ(help.At(10, 10), EgaRgb(8));  // inside the page's box, not the title bar's edge
    // Delete on the help page: its character closes the page and its scan
    // code, "S", is the next command.
    ASSERT_EQ(Run("I Del Esc Y"), -1);
    EXPECT_EQ(SoundOn, 1);
    EXPECT_EQ(GetPixel(110, 70), 7);
}

TEST_F(MenuKeysTest, GreyPaletteForTextModesWithoutColour) {
    // Components keep their low six bits: 200 gives 8.
    const int greys[16] = {0, 47, 47, 47, 47, 47, 47, 47, 26, 46, 46, 56, 8, 56, 56, 56};
    // A mode that is not a text mode is switched to 3 first, and 3 has colour.
    const uint16_t greyModes[] = {0, 2, 7, 256, 257, 258, 259, 263};
    const uint16_t colourModes[] = {1, 3, 4, 5, 6, 8, 19, 255, 260, 512, 515, 65535};
    std::vector<std::pair<uint16_t, bool>> cases;
    for (uint16_t mode : greyModes) cases.emplace_back(mode, true);
    for (uint16_t mode : colourModes) cases.emplace_back(mode, false);
    for (const auto& [mode, grey] : cases) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(Run("Esc Y", mode), -1);
        uint32_t rgb[16];
        ScreenPalette(rgb);
        for (int c = 0; c < 16; ++c) {
            const uint32_t v = static_cast<uint32_t>((greys[c] << 2) | (greys[c] >> 4));
            EXPECT_EQ(rgb[c], grey ? (v << 16 | v << 8 | v) : EgaRgb(c)) << "colour " << c;
        }
    }
}

// Key "6" in a game raises the level; the menu keeps it for the next game.
TEST_F(MenuKeysTest, LevelRaisedInAGameCarriesOver) {
    ASSERT_EQ(Run("3 Enter 6 Esc wait:10 x wait:10 Enter wait:10 shot:game.png Esc wait:10 x "
                  "wait:10 Esc Y"),
              -1);
    EXPECT_EQ(Level, 4);
    Picture want;
    PaintSettingBoxes(want);
    PaintNumberField(want, 135, 175, 90, 3, "4", 153);
    EXPECT_EQ(Differences(want, ScreenPixel, 110, 70, 200, 110), "");
    // The second game's level field shows 4.
    const Image game = ReadPng("game.png");
    ASSERT_EQ(game.width, 640);
    PaintNumberField(want, 60, 155, 75, 4, "4", 105);
    const auto colour = [&game](int x, int y) {
        for (uint8_t c = 0; c < 16; ++c)
            if (game.At(x, y) == EgaRgb(c)) return c;
        return uint8_t{255};
    };
    EXPECT_EQ(Differences(want, colour, 62, 74, 151, 89), "");
}

TEST_F(MenuKeysTest, FinalScoreBoxClampsTheScore) {
    // The box from (220, 100) to (418, 140), its caption at (293, 106); the
    // field from x 220 to 416 at y 120, its digits centred on x 320.
    const struct {
        int32_t score;
        const char* shown;
        int tx;
    } cases[] = {
        {0, "0", 316}, {32767, "32767", 300}, {40000, "32767", 300}, {65536, "32767", 300}};
    for (const auto& c : cases) {
        OpenTestScreen();
        Score = c.score;
        ShowFinalScore();
        Picture want;
        PaintCaptionBox(want, 220, 100, 418, 140, 4, Descramble(FinalScoreCaptionText), 293, 106);
        PaintNumberField(want, 220, 416, 120, 4, c.shown, c.tx);
        EXPECT_EQ(Differences(want, ScreenPixel, 220, 100, 418, 140), "") << c.score;
    }
}

}  // namespace
