/*
 * Turns piece shapes and board cells into bevelled blocks on the screen. Falling pieces and
 * miniatures share one choice of colours by BlockStyle, while landed blocks take their fill from a
 * table. The routines read the shared piece origins but never change them, so the caller must keep
 * the drawn origin up to date.
 */
#include "game/drawing.h"

#include "platform/graphics.h"
#include "platform/random.h"
#include "state/shared_state.h"
#include "ui/boxes.h"

namespace {

// Row 21, the floor, is never drawn: its bevel stands there.
void WellCell(int x, int y) {
    // Cells lie 20 pixels apart but are 16 wide, which leaves gaps for the guides: cell (1, 1)
    // spans 220..236 by 50..66.
    Bar3D(static_cast<int16_t>(200 + 20 * x), static_cast<int16_t>(30 + 20 * y),
          static_cast<int16_t>(216 + 20 * x), static_cast<int16_t>(46 + 20 * y), 1, true);
}

void SetPieceLook(PieceKind kind) {
    // In these styles the kind picks the colour, with the outline 8 higher: kind 3 is filled in 3
    // and outlined in 11.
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

// The block fill of RedrawBoard for the styles 16..25; the styles 1..15 fill
// with pattern 1 in the colour of their number.
constexpr uint16_t kAnyPattern = 0xFFFF;  // a pattern 1..11 drawn afresh at each redraw
constexpr uint16_t kAnyColor = 0xFFFF;    // a colour 1..15 drawn afresh at each redraw
struct BlockFill {
    uint16_t pattern, color;
};
// clang-format off
constexpr BlockFill kBlockFills[10] = {
    {.pattern = 3,           .color = 8},          // 16
    {.pattern = 6,           .color = 8},          // 17
    {.pattern = 1,           .color = 2},          // 18
    {.pattern = 1,           .color = 3},          // 19
    {.pattern = 1,           .color = 8},          // 20
    {.pattern = 1,           .color = 5},          // 21
    {.pattern = 1,           .color = 6},          // 22
    {.pattern = 1,           .color = kAnyColor},  // 23
    {.pattern = kAnyPattern, .color = 8},          // 24
    {.pattern = kAnyPattern, .color = kAnyColor},  // 25
};
// clang-format on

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
            // With the preview origin (9, 33), column offset 1 and row offset 0 give x 75..91 and
            // y 350..366.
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

// Must run before DrawnX and DrawnY take the new origin, and needs the kind and rotation last
// drawn, or the old blocks stay on the screen.
void ErasePiece(PieceKind kind, Rotation rotation) {
    SetFillStyle(1, 0);
    SetColor(0);
    DrawWellPiece(kind, rotation, DrawnX, DrawnY);
}

void RedrawBoard() {
    // The whole well is blanked first because the second pass draws only filled cells; blocks that
    // moved or vanished would otherwise remain.
    SetFillStyle(0, 0);
    SetColor(0);
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 20; ++y) WellCell(x, y);
    }
    // One fill for the whole redraw, so all blocks share it.
    uint16_t pattern = 1;
    uint16_t color = static_cast<uint16_t>(BlockStyle);
    if (BlockStyle >= 16 && BlockStyle <= 25) {
        // The range test above keeps the index within 0..9: style 18 reads entry 2, pattern 1 in
        // colour 2.
        const BlockFill& fill = kBlockFills[BlockStyle - 16];
        // Pattern before colour: style 25 draws both, in this order.
        pattern =
            fill.pattern == kAnyPattern ? static_cast<uint16_t>(Random(11) + 1) : fill.pattern;
        color = fill.color == kAnyColor ? static_cast<uint16_t>(Random(15) + 1) : fill.color;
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
