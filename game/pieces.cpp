#include "game/pieces.h"

#include <cstring>

namespace {

constexpr uint8_t X = 1;
constexpr uint8_t o = 0;

// True when the cell at (x, y) blocks a piece. A cell below the floor blocks
// as the floor does: a move of two rows at once from the floor would
// otherwise drop a flat piece out of the well.
bool Collides(int x, int y) {
    if (y > 21) return true;
    return x >= 1 && x <= 10 && y >= 1 && BoardCell(x, y) == 1;
}

}  // namespace

// clang-format off
const uint8_t PieceTable[7][4][4][4] = {
    {{{o,X,X,o},{o,o,X,X},{o,o,o,o},{o,o,o,o}},
     {{o,o,o,X},{o,o,X,X},{o,o,X,o},{o,o,o,o}},
     {{o,X,X,o},{o,o,X,X},{o,o,o,o},{o,o,o,o}},
     {{o,o,o,X},{o,o,X,X},{o,o,X,o},{o,o,o,o}}},
    {{{o,o,X,X},{o,X,X,o},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,o},{o,o,X,X},{o,o,o,X},{o,o,o,o}},
     {{o,o,X,X},{o,X,X,o},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,o},{o,o,X,X},{o,o,o,X},{o,o,o,o}}},
    {{{o,X,X,o},{o,X,X,o},{o,o,o,o},{o,o,o,o}},
     {{o,X,X,o},{o,X,X,o},{o,o,o,o},{o,o,o,o}},
     {{o,X,X,o},{o,X,X,o},{o,o,o,o},{o,o,o,o}},
     {{o,X,X,o},{o,X,X,o},{o,o,o,o},{o,o,o,o}}},
    {{{o,X,X,X},{o,o,X,o},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,o},{o,o,X,X},{o,o,X,o},{o,o,o,o}},
     {{o,o,X,o},{o,X,X,X},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,o},{o,X,X,o},{o,o,X,o},{o,o,o,o}}},
    {{{o,X,X,X},{o,o,o,X},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,X},{o,o,X,o},{o,o,X,o},{o,o,o,o}},
     {{o,X,o,o},{o,X,X,X},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,o},{o,o,X,o},{o,X,X,o},{o,o,o,o}}},
    {{{o,X,X,X},{o,X,o,o},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,o},{o,o,X,o},{o,o,X,X},{o,o,o,o}},
     {{o,o,o,X},{o,X,X,X},{o,o,o,o},{o,o,o,o}},
     {{o,X,X,o},{o,o,X,o},{o,o,X,o},{o,o,o,o}}},
    {{{X,X,X,X},{o,o,o,o},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,o},{o,o,X,o},{o,o,X,o},{o,o,X,o}},
     {{X,X,X,X},{o,o,o,o},{o,o,o,o},{o,o,o,o}},
     {{o,o,X,o},{o,o,X,o},{o,o,X,o},{o,o,X,o}}},
};
// clang-format on

uint8_t Board[10][21];
int8_t PieceX;
int8_t PieceY;
int8_t DrawnX;
int8_t DrawnY;

bool PieceFits(PieceKind kind, Rotation rotation) {
    bool fits = true;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (PieceCell(kind, rotation, r, c) == 1 && Collides(PieceX + c, PieceY + r)) {
                fits = false;
            }
        }
    }
    return fits;
}

bool TryMove(PieceKind kind, Rotation rotation, Rotation drawnRotation, uint8_t& InsideWalls,
             uint8_t& NotResting) {
    InsideWalls = 1;
    NotResting = 1;
    bool fits = true;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (PieceCell(kind, rotation, r, c) != 1) continue;
            const int x = PieceX + c;
            if (Collides(x, PieceY + r)) fits = false;
            // Columns left of 0 need no test: every shape has a cell in column 0 then.
            if (x == 0 || x > 10) InsideWalls = 0;
        }
    }
    // The drawn piece rests when a cell directly below one of its cells is filled.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (PieceCell(kind, drawnRotation, r, c) != 1) continue;
            const int x = DrawnX + c;
            const int y = DrawnY + r;
            if (x >= 1 && x <= 10 && y >= 0 && y <= 20 && BoardCell(x, y + 1) == 1) {
                NotResting = 0;
            }
        }
    }
    return fits;
}

void LockPiece(PieceKind kind, Rotation rotation) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const int x = DrawnX + c;
            const int y = DrawnY + r;
            if (PieceCell(kind, rotation, r, c) == 1 && x >= 1 && x <= 10 && y >= 1 && y <= 21) {
                BoardCell(x, y) = 1;
            }
        }
    }
}

void ResetPieces() {
    std::memset(Board, 0, sizeof Board);
    PieceX = PieceY = DrawnX = DrawnY = 0;
}
