#include "game/play_game.h"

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

}  // namespace

void PlayGame(uint8_t SoundFlag) {
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 21; ++y) BoardCell(x, y) = 0;
    }
    for (int x = 1; x <= 10; ++x) BoardCell(x, 21) = 1;  // the floor
    DrawGameScreen();

    int16_t PieceCounts[8] = {};
    Lines = 0;
    Score = 0;
    uint8_t GameOver = 0;
    DrawPieceCounts(PieceCounts);

    int8_t CurRotation = 1;
    int8_t CurKind = 1;
    PieceX = 3;
    PieceY = 1;
    int8_t DrawnKind = 1;
    int8_t DrawnRotation = 1;
    DrawnX = 3;
    DrawnY = 1;
    uint8_t MovePending = 1;  // the first pass tests and draws the first piece
    int32_t PassCount = 0;
    int8_t NextKind = static_cast<int8_t>(Random(7) + 1);
    uint8_t PreviewOn = 0;
    int8_t DropRows = 0;
    uint8_t GameKey = kNoKey;
    DrawNumberBox(45, 170, 135, 4, Lines);
    ShowScore();

    for (;;) {
        Randomize();
        PassCount = static_cast<int32_t>(static_cast<uint32_t>(PassCount) + 1u);

        if (MovePending == 1) {
            const bool free = TryMove(CurKind, CurRotation, DrawnRotation);
            if (free && InsideWalls == 1) {
                ErasePiece(DrawnKind, DrawnRotation);
                DrawPiece(CurKind, CurRotation);
                DrawnKind = CurKind;
                DrawnRotation = CurRotation;
                DrawnX = PieceX;
                DrawnY = PieceY;
            } else if (free || NotResting == 1) {
                PieceX = DrawnX;
                PieceY = DrawnY;
                CurKind = DrawnKind;
                CurRotation = DrawnRotation;
            } else {
                // Landing.
                ++PieceCounts[DrawnKind - 1];
                ++PieceCounts[7];
                DrawPieceCounts(PieceCounts);
                // The preview costs Level points per landing.
                const int16_t perRow = static_cast<int16_t>(DropRows / 2 + (PreviewOn ? 1 : 2));
                const int16_t points = static_cast<int16_t>(Level * perRow);
                Score = static_cast<int32_t>(static_cast<uint32_t>(Score) +
                                             static_cast<uint32_t>(int32_t{points}) + 5u);
                ShowScore();
                LockPiece(DrawnKind, DrawnRotation);
                GameKey = kNoKey;  // a drop ends with the piece it moved
                ClearFullRows(SoundFlag);
                PieceX = 3;
                PieceY = 1;
                DrawnX = 3;
                DrawnY = 1;
                CurKind = NextKind;
                NextKind = static_cast<int8_t>(Random(7) + 1);
                CurRotation = 1;
                DrawPiece(CurKind, CurRotation);
                DrawnKind = CurKind;
                DrawnRotation = CurRotation;
                if (!PieceFits(CurKind, CurRotation)) GameOver = 1;
                ClearPreview();
                if (PreviewOn == 1) DrawPieceAt(NextKind, 1, 9, 33);
                DropRows = 0;
            }
        }

        if (!KeyPressed()) {
            MovePending = 0;
        } else {
            MovePending = 1;
            GameKey = UpCase(ReadKey());
            // "0" first is a prefix: the next key takes its place.
            if (GameKey == '0') GameKey = UpCase(ReadKey());
            if (GameKey == ' ') {
                GameKey = '4';
                DropRows = static_cast<int8_t>(static_cast<int16_t>(21 - PieceY));
            }
            switch (GameKey) {
                case '7':
                    PieceX = static_cast<int8_t>(PieceX - 1);
                    break;
                case '9':
                    PieceX = static_cast<int8_t>(PieceX + 1);
                    break;
                case '8':
                    CurRotation = static_cast<int8_t>(CurRotation + 1);
                    if (CurRotation == 5) CurRotation = 1;
                    break;
                case '4':
                    PieceY = static_cast<int8_t>(PieceY + 1);
                    break;
                case '6':
                    if (Level < 9) RaiseLevel();
                    break;
                case '1':
                    ClearPreview();
                    PreviewOn = PreviewOn ? 0 : 1;
                    if (PreviewOn == 1) DrawPieceAt(NextKind, 1, 9, 33);
                    break;
                case 'L':
                    CurKind = static_cast<int8_t>(CurKind + 1);
                    if (CurKind == 8) {
                        CurKind = 1;
                        CurRotation = 1;
                    }
                    break;
                case 'S':
                    SoundFlag = SoundFlag == 0 ? 1 : 0;
                    break;
                default:
                    MovePending = 0;
                    break;
            }
        }

        // A held drop moves a row every hundredth pass.
        if (GameKey == '4' && PassCount % 100 == 0) {
            PieceY = static_cast<int8_t>(PieceY + 1);
            MovePending = 1;
        }

        const int32_t GravityLimit = (SpeedFactor / 2) * (10 - Level) + SpeedFactor / 8;
        if (PassCount >= GravityLimit) {
            PassCount = 0;
            if (GameKey != '4') PieceY = static_cast<int8_t>(PieceY + 1);
            MovePending = 1;
        }

        if (Score > int32_t{static_cast<int16_t>(Level * 1000)} && Level != 9) RaiseLevel();

        if (GameKey == KeyEscape || GameOver == 1) break;
    }
    SoundOn = SoundFlag;
}
