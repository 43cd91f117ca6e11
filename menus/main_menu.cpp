/*
 * Runs the loop around the whole game: MainMenu draws the fixed screen, then repeats DrawValues,
 * ReadCommand and a switch that changes a setting or opens another screen. The settings live in
 * shared variables such as Level, BlockStyle and SoundOn, which PlayGame may change too, so the
 * values are drawn afresh on each pass. LastKey doubles as the exit signal. The help, score and
 * game screens wipe the menu and can leave their own closing key in LastKey, so after them the
 * menu is redrawn and LastKey is set back.
 */
#include "menus/main_menu.h"

#include "game/game_texts_shared.h"
#include "game/play_game.h"
#include "menus/high_scores.h"
#include "menus/menu_texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "ui/boxes.h"
#include "ui/text.h"

namespace {

// On a screen without colour text modes the sixteen colours become greys.
void SetGreyPalette() {
    struct Entry {
        int16_t reg, level;
    };
    // The registers do not run from 0 to 15: the seventh is 20 and the last eight are 56 to 63.
    // The level goes to red, green and blue alike, so {60, 200} becomes a light grey.
    static const Entry kGreys[16] = {
        {0, 0},   {1, 111},  {2, 111},  {3, 111},  {4, 111},  {5, 111},  {20, 111}, {7, 111},
        {56, 90}, {57, 110}, {58, 110}, {59, 120}, {60, 200}, {61, 120}, {62, 120}, {63, 120}};
    for (const Entry& e : kGreys) SetRGBPalette(e.reg, e.level, e.level, e.level);
}

// The coordinates belong to the four caption boxes of DrawMenu, so move both together.
void DrawValues() {
    DrawNumberBox(135, 175, 90, 3, Level);
    DrawNumberBox(250, 280, 90, 3, static_cast<int16_t>(SpeedFactor));
    DrawShadowText(370, 90, Descramble(SoundOn != 0 ? SoundOnText : SoundOffText), 3);
    DrawNumberBox(450, 520, 90, 3, BlockStyle);
}

// Letters must already be upper case. The switch in MainMenu takes whatever has no case of its own
// for a digit, so a key added here needs a case there.
bool IsCommand(uint8_t ch) {
    return ch == KeyEnter || ch == KeyEscape || ch == '+' || ch == '-' ||
           (ch >= '1' && ch <= '9') || ch == 'I' || ch == 'L' || ch == 'S';
}

// A "0" read first is dropped and the next character counts instead.
uint8_t ReadCommand() {
    for (;;) {
        uint8_t ch = UpCase(ReadKey());
        if (ch == '0') ch = UpCase(ReadKey());
        if (IsCommand(ch)) return ch;
    }
}

void ShowHelp() {
    ClearDevice();
    DrawCaptionBox(5, 5, 635, 475, 2, Descramble(HelpTitleText));
    DrawBevel(30, 28, 610, 426);
    // The text is held by reference to a constant that lives for the whole run, and is descrambled
    // when drawn.
    struct HelpLine {
        bool accented;
        int16_t x, y;
        uint8_t c;
        const CountedString& text;
    };
    const HelpLine lines[] = {
        {false, 225, 410, 6, HelpFootText},  {true, 50, 50, 4, HelpLine1Text},
        {false, 50, 80, 7, HelpLine2Text},   {false, 50, 110, 7, HelpLine3Text},
        {false, 50, 140, 4, HelpLine4Text},  {true, 50, 170, 4, HelpLine5Text},
        {true, 50, 200, 4, HelpLine6Text},   {false, 50, 230, 4, HelpLine7Text},
        {false, 50, 260, 1, HelpLine8Text},  {false, 114, 290, 1, HelpLine9Text},
        {false, 74, 320, 1, HelpLine10Text}, {true, 50, 360, 3, HelpLine11Text},
        {true, 50, 372, 3, HelpLine12Text},
    };
    for (const HelpLine& line : lines) {
        if (line.accented) {
            DrawAccentedText(line.x, line.y, Descramble(line.text), line.c);
        } else {
            DrawShadowText(line.x, line.y, Descramble(line.text), line.c);
        }
    }
    while (!KeyPressed()) {
    }
    // Takes the key out of the queue, so the menu does not read it as a command.
    LastKey = ReadKey();
}

void PlayAndScore() {
    ClearDevice();
    PlayGame(SoundOn);
    ShowFinalScore();
    // Together with the loop below, this empties the queue, so keys left over from play do not end
    // up in the name field or close the score table.
    ReadKey();
    while (KeyPressed()) ReadKey();
    Delay(1000);
    HighScores(1);
}

}  // namespace

// With Score at 40000 a plain cast to int16_t would give -25536; the clamp gives 32767.
void ShowFinalScore() {
    DrawCaptionBox(220, 100, 418, 140, 4, Descramble(FinalScoreCaptionText));
    // Clamped: a score past 32767 would otherwise show as a negative number.
    DrawNumberBox(220, 416, 120, 4, ClampToInt16(Score));
}

void DrawMenu() {
    // ClearDevice fills the screen with the background colour, so that is set first.
    SetBkColor(0);
    ClearDevice();
    DrawCaptionBox(110, 70, 200, 110, 2, Descramble(LevelCaptionText));
    DrawCaptionBox(220, 70, 310, 110, 2, Descramble(SpeedCaptionText));
    DrawCaptionBox(330, 70, 420, 110, 2, Descramble(SoundCaptionText));
    DrawCaptionBox(440, 70, 530, 110, 2, Descramble(StyleCaptionText));
    DrawCaptionBox(10, 10, 630, 35, 4, Descramble(MenuTitleText));
    DrawCaptionBox(120, 140, 520, 170, 1, Descramble(MenuLine1Text));
    DrawCaptionBox(120, 180, 520, 210, 2, Descramble(MenuLine2Text));
    DrawCaptionBox(120, 220, 520, 250, 3, Descramble(MenuLine3Text));
    DrawCaptionBox(120, 260, 520, 290, 4, Descramble(MenuLine4Text));
    DrawCaptionBox(120, 300, 520, 330, 5, Descramble(MenuLine5Text));
    DrawCaptionBox(120, 340, 520, 370, 6, Descramble(MenuLine6Text));
    DrawCaptionBox(10, 450, 630, 475, 6, Descramble(MenuBottomText));
}

void MainMenu() {
    // Modes 1 and 3 are the PC's colour text modes with 40 and 80 columns.
    const uint16_t mode = StartupTextMode();
    if (mode != 1 && mode != 3) SetGreyPalette();
    Level = 1;
    BlockStyle = 17;
    DrawMenu();
    for (;;) {
        DrawValues();
        LastKey = ReadCommand();
        switch (LastKey) {
            case '+':
                if (BlockStyle < 25) ++BlockStyle;
                break;
            case '-':
                if (BlockStyle > 1) --BlockStyle;
                break;
            case 'S':
                // Any nonzero value counts as on and becomes 0.
                SoundOn = SoundOn == 0 ? 1 : 0;
                DrawCaptionBox(330, 70, 420, 110, 2, Descramble(SoundCaptionText));
                break;
            case 'L':
                HighScores(0);
                DrawMenu();
                // HighScores leaves the key that closed the table in LastKey; if that was Escape,
                // the test below the switch would end the program.
                LastKey = 'L';
                break;
            case 'I':
                ShowHelp();
                DrawMenu();
                LastKey = 'I';
                break;
            case KeyEnter:
                PlayAndScore();
                DrawMenu();
                LastKey = KeyEnter;
                break;
            case KeyEscape:
                DrawCaptionBox(200, 230, 440, 260, 2, Descramble(QuitQuestionText));
                LastKey = UpCase(ReadKey());
                if (LastKey == 'Y') {
                    // Turns the confirmed answer back into the value that ends the loop.
                    LastKey = KeyEscape;
                } else {
                    DrawMenu();
                }
                break;
            default:
                // IsCommand lets through 1 to 9 here, so '7' - '0' gives level 7 and Level stays
                // in that range.
                Level = static_cast<int8_t>(LastKey - '0');
        }
        if (LastKey == KeyEscape) return;
    }
}
