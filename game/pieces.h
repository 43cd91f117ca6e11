// The seven pieces, the well with its floor and the tests and updates of the
// falling piece.
#pragma once

#include <cstdint>

using PieceKind = int8_t;  // 1..7
using Rotation = int8_t;   // 1..4

// [kind - 1][rotation - 1][window row][window column]: 1 for a filled cell.
extern const uint8_t PieceTable[7][4][4][4];

// [column - 1][row - 1], columns 1..10, rows 1..21; row 21 is the floor.
extern uint8_t Board[10][21];

// The proposed origin of the falling piece and the origin it was last drawn at.
extern int8_t PieceX;
extern int8_t PieceY;
extern int8_t DrawnX;
extern int8_t DrawnY;

inline uint8_t PieceCell(PieceKind kind, Rotation rotation, int r, int c) {
    return PieceTable[kind - 1][rotation - 1][r][c];
}
inline uint8_t& BoardCell(int x, int y) { return Board[x - 1][y - 1]; }

// The piece at (PieceX, PieceY) overlaps no filled cell.
bool PieceFits(PieceKind kind, Rotation rotation);
// As PieceFits; also gives InsideWalls (1: no cell of the proposal in column
// 0 or right of 10) and NotResting (1: the drawn piece, taken with kind and
// drawnRotation, has nothing filled directly below it).
bool TryMove(PieceKind kind, Rotation rotation, Rotation drawnRotation, uint8_t& InsideWalls,
             uint8_t& NotResting);
// The cells of the piece at (DrawnX, DrawnY) become filled.
void LockPiece(PieceKind kind, Rotation rotation);
// The well and the piece's place all zero again, as at start-up.
void ResetPieces();
