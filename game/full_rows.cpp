#include "game/full_rows.h"

#include "game/drawing.h"
#include "game/pieces.h"
#include "platform/clock.h"
#include "platform/speaker.h"
#include "state/shared_state.h"
#include "ui/boxes.h"

namespace {

bool RowFull(int y) {
    for (int x = 1; x <= 10; ++x) {
        if (BoardCell(x, y) != 1) return false;
    }
    return true;
}

}  // namespace

void ClearFullRows(uint8_t sound) {
    if (sound) {
        Sound(100);
        Delay(5);
        Sound(200);
        Delay(5);
        Sound(300);
        Delay(5);
        NoSound();
    }
    bool removed = false;
    // Row 21 is the floor and never counts.
    int i = 20;
    while (i >= 1) {
        if (!RowFull(i)) {
            --i;
            continue;
        }
        if (sound) {
            Sound(500);
            Delay(10);
            Sound(750);
            Delay(10);
            NoSound();
        }
        removed = true;
        for (int x = 1; x <= 10; ++x) BoardCell(x, i) = 0;
        // Bottom up, so every row gets the old contents of the row above it.
        for (int j = i; j >= 2; --j) {
            for (int x = 1; x <= 10; ++x) BoardCell(x, j) = BoardCell(x, j - 1);
        }
        Lines = static_cast<int16_t>(Lines + 1);
        Score = static_cast<int32_t>(static_cast<uint32_t>(Score) + static_cast<uint32_t>(Level));
        DrawNumberBox(45, 170, 135, 4, Lines);
        ShowScore();
        // Row i is tested again: it now holds what was above it.
    }
    if (removed) RedrawBoard();
}
