#include "game/drawing.h"

#include "platform/graphics.h"
#include "platform/random.h"
#include "state/shared_state.h"
#include "ui/boxes.h"

namespace {

// Row 21, the floor, is never drawn: its bevel stands there.
void WellCell(int x, int y) {
    Bar3D(static_cast<int16_t>(200 + 20 * x), static_cast<int16_t>(30 + 20 * y),
          static_cast<int16_t>(216 + 20 * x), static_cast<int16_t>(46 + 20 * y), 1, true);
}

void SetPieceLook(PieceKind kind) {
    if (BlockStyle >= 16 && BlockStyle <= 25) {
        SetFillStyle(1, static_cast<uint16_t>(kind));
        SetColor(static_cast<uint8_t>(kind + 8));
    } else {
        SetFillStyle(1, static_cast<uint16_t>(BlockStyle));
        SetColor(8);
    }
}

void DrawWellPiece(PieceKind kind, Rotation rotation, int originX, int originY) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (PieceCell(kind, rotation, r, c) == 1) WellCell(originX + c, originY + r);
        }
    }
}

}  // namespace

void DrawPiece(PieceKind kind, Rotation rotation) {
    SetPieceLook(kind);
    DrawWellPiece(kind, rotation, PieceX, PieceY);
}

void DrawPieceAt(PieceKind kind, Rotation rotation, int8_t originX, int8_t originY) {
    SetPieceLook(kind);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (PieceCell(kind, rotation, r, c) != 1) continue;
            const int x = originX + c;
            const int y = originY + r;
            if (originY >= 33) {
                Bar3D(static_cast<int16_t>(20 * x - 125), static_cast<int16_t>(20 * y - 310),
                      static_cast<int16_t>(20 * x - 109), static_cast<int16_t>(20 * y - 294), 1,
                      true);
            } else {
                Bar3D(static_cast<int16_t>(10 * x), static_cast<int16_t>(10 * y + 30),
                      static_cast<int16_t>(10 * x + 9), static_cast<int16_t>(10 * y + 39), 1, true);
            }
        }
    }
}

void ErasePiece(PieceKind kind, Rotation rotation) {
    SetFillStyle(1, 0);
    SetColor(0);
    DrawWellPiece(kind, rotation, DrawnX, DrawnY);
}

void RedrawBoard() {
    SetFillStyle(0, 0);
    SetColor(0);
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 20; ++y) WellCell(x, y);
    }
    // One fill for the whole redraw, so all blocks share it.
    uint16_t pattern = 1;
    uint16_t color = static_cast<uint16_t>(BlockStyle);
    switch (BlockStyle) {
        case 16:
            pattern = 3;
            color = 8;
            break;
        case 17:
            pattern = 6;
            color = 8;
            break;
        case 18:
            color = 2;
            break;
        case 19:
            color = 3;
            break;
        case 20:
            color = 8;
            break;
        case 21:
            color = 5;
            break;
        case 22:
            color = 6;
            break;
        case 23:
            color = static_cast<uint16_t>(Random(15) + 1);
            break;
        case 24:
            pattern = static_cast<uint16_t>(Random(11) + 1);
            color = 8;
            break;
        case 25:
            pattern = static_cast<uint16_t>(Random(11) + 1);
            color = static_cast<uint16_t>(Random(15) + 1);
            break;
        default:
            break;
    }
    SetFillStyle(pattern, color);
    SetColor(8);
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 20; ++y) {
            if (BoardCell(x, y) == 1) WellCell(x, y);
        }
    }
}

void ShowScore() { DrawNumberBox(35, 100, 440, 4, ClampToInt16(Score)); }
