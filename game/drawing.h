// The pieces, the landed blocks and the score field on the screen.
#pragma once

#include <cstdint>

#include "game/pieces.h"

// The piece at (PieceX, PieceY) in the well.
void DrawPiece(PieceKind kind, Rotation rotation);
// The piece at the given origin: origin rows 33 and more are the preview's
// 20-pixel cells, lower rows the statistics column's 10-pixel miniatures.
void DrawPieceAt(PieceKind kind, Rotation rotation, int8_t originX, int8_t originY);
// Paints the cells of the piece at (DrawnX, DrawnY) black.
void ErasePiece(PieceKind kind, Rotation rotation);
// Clears the well and draws every filled cell with the block style's fill.
void RedrawBoard();
// The score field of the game screen: Score, clamped to 16 bits.
void ShowScore();
