#include "game/play_game.h"

#include <algorithm>
#include <cstdint>

#include "game/drawing.h"
#include "game/full_rows.h"
#include "game/game_texts.h"
#include "game/pieces.h"
#include "platform/graphics.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "state/shared_state.h"
#include "ui/boxes.h"
#include "ui/text.h"

namespace {

// Matches no command, and no key gives it: every key passes through UpCase.
constexpr uint8_t kNoKey = 'r';

void DrawGameScreen() {
    DrawCaptionBox(450, 55, 610, 80, 1, Descramble(StatisticsCaptionText));
    for (int8_t k = 1; k <= 7; ++k) DrawPieceAt(k, 1, 46, static_cast<int8_t>(4 * k + 4));
    for (int k = 1; k <= 7; ++k) {
        DrawBevel(520, static_cast<int16_t>(40 * k + 70), 600, static_cast<int16_t>(40 * k + 90));
    }
    DrawShadowText(455, 420, Descramble(TotalLabelText), 1);
    DrawBevel(520, 410, 600, 430);
    DrawShadowText(20, 6, Descramble(TopLeftHeadingText), 1);
    DrawAccentedText(440, 6, Descramble(GameHeadingText), 1);
    DrawCaptionBox(30, 55, 185, 95, 2, Descramble(LevelCaptionText));
    DrawNumberBox(60, 155, 75, 4, Level);
    DrawCaptionBox(30, 115, 185, 155, 2, Descramble(LinesCaptionText));
    DrawCaptionBox(30, 175, 185, 315, 2, Descramble(LegendCaptionText));
    // The arrows and the key digits are single characters stored as they are.
    DrawShadowText(80, 215, MakeCounted(uint8_t{27}), 4);
    DrawShadowText(70, 215, MakeCounted(uint8_t{'7'}), 6);
    DrawShadowText(95, 225, MakeCounted(uint8_t{25}), 4);
    DrawShadowText(95, 235, Descramble(DownKeyText), 6);
    DrawShadowText(80, 245, Descramble(DownLabelText), 4);
    DrawShadowText(110, 215, MakeCounted(uint8_t{26}), 4);
    DrawShadowText(120, 215, MakeCounted(uint8_t{'9'}), 6);
    DrawShadowText(70, 200, Descramble(RotateLabelText), 4);
    DrawShadowText(120, 200, MakeCounted(uint8_t{'8'}), 6);
    DrawAccentedText(45, 265, Descramble(LegendLine1Text), 6);
    DrawShadowText(45, 280, Descramble(LegendLine2Text), 6);
    DrawShadowText(45, 295, Descramble(LegendLine3Text), 6);
    DrawCaptionBox(30, 420, 105, 460, 7, Descramble(ScoreCaptionText));
    // Dotted guides in the gaps between the well's columns.
    SetColor(8);
    SetLineStyle(4, 16, 1);
    for (int i = 1; i <= 9; ++i) {
        const int16_t x = static_cast<int16_t>(20 * i + 218);
        Line(x, 50, x, 450);
    }
    SetLineStyle(0, 1, 1);
    DrawBevel(212, 50, 217, 448);
    DrawBevel(207, 450, 431, 455);
    DrawBevel(421, 50, 426, 448);
    DrawBevel(440, 395, 610, 400);
}

// PieceCounts[k - 1] for kind k, PieceCounts[7] for all pieces.
void DrawPieceCounts(const int16_t PieceCounts[8]) {
    for (int k = 1; k <= 7; ++k) {
        DrawNumberBox(525, 595, static_cast<int16_t>(40 * k + 75), 7, PieceCounts[k - 1]);
    }
    DrawNumberBox(525, 595, 415, 7, PieceCounts[7]);
}

void ClearPreview() {
    // Both the lit and the unlit pixels of pattern 2 come out black.
    SetFillStyle(2, 0);
    Bar(54, 348, 134, 388);
}

void RaiseLevel() {
    Level = static_cast<int8_t>(Level + 1);
    DrawNumberBox(60, 155, 75, 4, Level);
}

// The state of one game: the locals of PlayGame, shared by its steps.
struct Game {
    uint8_t SoundFlag;  // the game's sound switch, "S" toggles it
    // The falling piece as proposed and as last drawn, and the next one.
    int8_t CurKind;
    int8_t CurRotation;
    int8_t DrawnKind;
    int8_t DrawnRotation;
    int8_t NextKind;
    uint8_t GameKey;         // the last key taken, kNoKey after a landing
    int8_t DropRows;         // rows credited for the drop bonus
    int32_t PassCount;       // passes since the last gravity step
    uint8_t MovePending;     // the proposal is tested at the next pass
    uint8_t GameOver;        // a new piece did not fit
    uint8_t PreviewOn;       // the next piece is shown
    int16_t PieceCounts[8];  // landed pieces by kind, [7] all of them
};

// An empty well with its floor, the screen, and the first piece proposed at
// (3, 1); the first pass tests and draws it.
void StartGame(Game& g) {
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 21; ++y) BoardCell(x, y) = 0;
    }
    for (int x = 1; x <= 10; ++x) BoardCell(x, 21) = 1;  // the floor
    DrawGameScreen();

    for (int16_t& count : g.PieceCounts) count = 0;
    Lines = 0;
    Score = 0;
    g.GameOver = 0;
    DrawPieceCounts(g.PieceCounts);

    g.CurRotation = 1;
    g.CurKind = 1;
    PieceX = 3;
    PieceY = 1;
    g.DrawnKind = 1;
    g.DrawnRotation = 1;
    DrawnX = 3;
    DrawnY = 1;
    g.MovePending = 1;
    g.PassCount = 0;
    g.NextKind = static_cast<int8_t>(Random(7) + 1);
    g.PreviewOn = 0;
    g.DropRows = 0;
    g.GameKey = kNoKey;
    DrawNumberBox(45, 170, 135, 4, Lines);
    ShowScore();
}

// The piece becomes part of the well, earns its points, and the next piece
// enters at (3, 1); GameOver when it does not fit there.
void LandPiece(Game& g) {
    ++g.PieceCounts[g.DrawnKind - 1];
    ++g.PieceCounts[7];
    DrawPieceCounts(g.PieceCounts);
    // The preview costs Level points per landing.
    const int16_t perRow = static_cast<int16_t>(g.DropRows / 2 + (g.PreviewOn ? 1 : 2));
    const int16_t points = static_cast<int16_t>(Level * perRow);
    Score = static_cast<int32_t>(static_cast<uint32_t>(Score) +
                                 static_cast<uint32_t>(int32_t{points}) + 5u);
    ShowScore();
    LockPiece(g.DrawnKind, g.DrawnRotation);
    g.GameKey = kNoKey;  // a drop ends with the piece it moved
    ClearFullRows(g.SoundFlag);
    PieceX = 3;
    PieceY = 1;
    DrawnX = 3;
    DrawnY = 1;
    g.CurKind = g.NextKind;
    g.NextKind = static_cast<int8_t>(Random(7) + 1);
    g.CurRotation = 1;
    DrawPiece(g.CurKind, g.CurRotation);
    g.DrawnKind = g.CurKind;
    g.DrawnRotation = g.CurRotation;
    if (!PieceFits(g.CurKind, g.CurRotation)) g.GameOver = 1;
    ClearPreview();
    if (g.PreviewOn == 1) DrawPieceAt(g.NextKind, 1, 9, 33);
    g.DropRows = 0;
}

// The proposal of the pass before: drawn when it is free and inside the
// walls, set back when refused, or landed when blocked while the drawn piece
// rests on something.
void TestMove(Game& g) {
    uint8_t InsideWalls = 0;
    uint8_t NotResting = 0;
    const bool free = TryMove(g.CurKind, g.CurRotation, g.DrawnRotation, InsideWalls, NotResting);
    if (free && InsideWalls == 1) {
        ErasePiece(g.DrawnKind, g.DrawnRotation);
        DrawPiece(g.CurKind, g.CurRotation);
        g.DrawnKind = g.CurKind;
        g.DrawnRotation = g.CurRotation;
        DrawnX = PieceX;
        DrawnY = PieceY;
    } else if (free || NotResting == 1) {
        PieceX = DrawnX;
        PieceY = DrawnY;
        g.CurKind = g.DrawnKind;
        g.CurRotation = g.DrawnRotation;
    } else {
        LandPiece(g);
    }
}

// One command key; a character that is no command leaves nothing to test.
void RunCommand(Game& g) {
    switch (g.GameKey) {
        case '7':
            PieceX = static_cast<int8_t>(PieceX - 1);
            break;
        case '9':
            PieceX = static_cast<int8_t>(PieceX + 1);
            break;
        case '8':
            g.CurRotation = static_cast<int8_t>(g.CurRotation + 1);
            if (g.CurRotation == 5) g.CurRotation = 1;
            break;
        case '4':
            PieceY = static_cast<int8_t>(PieceY + 1);
            break;
        case '6':
            if (Level < 9) RaiseLevel();
            break;
        case '1':
            ClearPreview();
            g.PreviewOn = g.PreviewOn ? 0 : 1;
            if (g.PreviewOn == 1) DrawPieceAt(g.NextKind, 1, 9, 33);
            break;
        case 'L':
            g.CurKind = static_cast<int8_t>(g.CurKind + 1);
            if (g.CurKind == 8) {
                g.CurKind = 1;
                g.CurRotation = 1;
            }
            break;
        case 'S':
            g.SoundFlag = g.SoundFlag == 0 ? 1 : 0;
            break;
        default:
            g.MovePending = 0;
            break;
    }
}

// At most one key a pass.
void TakeKey(Game& g) {
    if (!KeyPressed()) {
        g.MovePending = 0;
        return;
    }
    g.MovePending = 1;
    g.GameKey = UpCase(ReadKey());
    // "0" first is a prefix: the next key takes its place.
    if (g.GameKey == '0') g.GameKey = UpCase(ReadKey());
    if (g.GameKey == ' ') {
        g.GameKey = '4';
        g.DropRows = static_cast<int8_t>(static_cast<int16_t>(21 - PieceY));
    }
    RunCommand(g);
}

// The held drop, then gravity, which does not move a dropping piece.
void CountPasses(Game& g) {
    // A held drop moves a row every hundredth pass.
    if (g.GameKey == '4' && g.PassCount % 100 == 0) {
        PieceY = static_cast<int8_t>(PieceY + 1);
        g.MovePending = 1;
    }

    const int32_t GravityLimit = (SpeedFactor / 2) * (10 - Level) + SpeedFactor / 8;
    if (g.PassCount >= GravityLimit) {
        g.PassCount = 0;
        if (g.GameKey != '4') PieceY = static_cast<int8_t>(PieceY + 1);
        g.MovePending = 1;
    }
}

// After a pass that took no key and left nothing to test, every pass up to
// the next gravity step (or held-drop row) only reads the clock, polls and
// counts, unless a key comes: the platform charges those passes in one step.
void SkipIdlePasses(Game& g) {
    if (g.MovePending == 1) return;
    if (Score > int32_t{static_cast<int16_t>(Level * 1000)} && Level != 9) return;  // a rise is due
    const int64_t next = int64_t{g.PassCount} + 1;  // the count of the next pass
    if (next <= 0) return;
    const int32_t GravityLimit = (SpeedFactor / 2) * (10 - Level) + SpeedFactor / 8;
    int64_t change = std::max<int64_t>(GravityLimit, next);
    if (g.GameKey == '4') change = std::min(change, (next + 99) / 100 * 100);
    const int64_t idle = std::min<int64_t>(change - next, INT32_MAX);
    if (idle <= 0) return;
    const int32_t passes = ChargeIdlePasses(static_cast<int32_t>(idle));
    g.PassCount =
        static_cast<int32_t>(static_cast<uint32_t>(g.PassCount) + static_cast<uint32_t>(passes));
}

}  // namespace

void PlayGame(uint8_t SoundFlag) {
    Game g{};
    g.SoundFlag = SoundFlag;
    StartGame(g);
    for (;;) {
        Randomize();
        g.PassCount = static_cast<int32_t>(static_cast<uint32_t>(g.PassCount) + 1u);
        if (g.MovePending == 1) TestMove(g);
        TakeKey(g);
        CountPasses(g);
        if (Score > int32_t{static_cast<int16_t>(Level * 1000)} && Level != 9) RaiseLevel();
        if (g.GameKey == KeyEscape || g.GameOver == 1) break;
        SkipIdlePasses(g);
    }
    SoundOn = g.SoundFlag;
}
