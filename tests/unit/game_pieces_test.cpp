// The piece table and the tests and updates of the falling piece.
#include <gtest/gtest.h>

#include "game/pieces.h"
#include "unit/game_fixture.h"

namespace {

TEST(PieceTable, EveryRotationTurnsTheOneBeforeAQuarterAnticlockwise) {
    for (int kind = 1; kind <= 7; ++kind) {
        for (int rot = 1; rot <= 4; ++rot) {
            const int next = rot % 4 + 1;
            // Turned anticlockwise on a screen whose rows grow downwards,
            // (r, c) goes to (-c, r); compare the shapes up to a shift.
            std::vector<std::pair<int, int>> turned, expected;
            int cells = 0;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    if (PieceCell(kind, rot, r, c)) turned.push_back({-c, r}), ++cells;
                    if (PieceCell(kind, next, r, c)) expected.push_back({r, c});
                }
            }
            ASSERT_EQ(cells, 4) << kind << " " << rot;
            auto normalise = [](std::vector<std::pair<int, int>> v) {
                int r0 = 9, c0 = 9;
                for (auto [r, c] : v) r0 = std::min(r0, r), c0 = std::min(c0, c);
                for (auto& [r, c] : v) r -= r0, c -= c0;
                std::sort(v.begin(), v.end());
                return v;
            };
            EXPECT_EQ(normalise(turned), normalise(expected)) << kind << " " << rot;
        }
    }
}

TEST(PieceTable, SpotChecksOfTheStoredLayout) {
    // Kind 7 rotation 1 is the only shape in window column 0.
    EXPECT_EQ(PieceCell(7, 1, 0, 0), 1);
    EXPECT_EQ(PieceCell(7, 2, 3, 2), 1);
    EXPECT_EQ(PieceCell(5, 3, 0, 1), 1);  // .X.. / .XXX
    EXPECT_EQ(PieceCell(6, 3, 0, 3), 1);  // ...X / .XXX
    // Bytes of one rotation row by row, rotations, then kinds: kind 2,
    // rotation 1, row 0 is ..XX at bytes 64..67.
    const uint8_t* bytes = &PieceTable[0][0][0][0];
    EXPECT_EQ(sizeof PieceTable, 448u);
    EXPECT_EQ(bytes[64 + 2] + bytes[64 + 3], 2);
    EXPECT_EQ(bytes[64 + 0] + bytes[64 + 1], 0);
}

struct MoveCase {
    const char* what;
    std::vector<std::string> board;  // lowest rows, ending at row 20
    PieceKind kind;
    Rotation rotation, drawnRotation;
    int8_t x, y;            // proposal
    int8_t drawnX, drawnY;  // drawn
    bool result;
    uint8_t insideWalls, notResting;
};

TEST(TryMove, TableOfBoardsAndProposals) {
    const MoveCase cases[] = {
        {"free in the open", {}, 1, 1, 1, 3, 2, 3, 1, true, 1, 1},
        {"against the left wall: column 0 is no collision", {}, 1, 1, 1, -1, 5, 0, 5, true, 0, 1},
        {"against the right wall", {}, 1, 1, 1, 8, 5, 7, 5, true, 0, 1},
        {"kind 7 flat at column 0", {}, 7, 1, 1, 0, 5, 1, 5, true, 0, 1},
        {"kind 7 flat at column 1 covers 1..4", {}, 7, 1, 1, 1, 5, 1, 4, true, 1, 1},
        {"kind 7 flat at column -1", {}, 7, 1, 1, -1, 5, 0, 5, true, 0, 1},
        {"kind 7 upright at column -1 stands in column 1", {}, 7, 2, 2, -1, 5, 0, 5, true, 1, 1},
        {"kind 7 upright at column 8 stands in column 10", {}, 7, 2, 2, 8, 5, 7, 5, true, 1, 1},
        {"kind 7 upright at column 9", {}, 7, 2, 2, 9, 5, 8, 5, true, 0, 1},
        {"into the floor while resting on it: lands", {}, 3, 1, 1, 3, 20, 3, 19, false, 1, 0},
        {"drawn in row 20 rests on the floor, move aside is free",
         {},
         3,
         1,
         1,
         4,
         19,
         3,
         19,
         true,
         1,
         0},
        {"sideways into blocks while resting: lands",
         {".....#...."},
         3,
         1,
         1,
         4,
         19,
         3,
         19,
         false,
         1,
         0},
        {"sideways into blocks while hanging: refused",
         {".....#....", "..........", ".........."},
         3,
         1,
         1,
         4,
         17,
         3,
         17,
         false,
         1,
         1},
        {"down onto blocks from a hang one row above them",
         {"...##.....", "..........", ".........."},
         3,
         1,
         1,
         3,
         18,
         3,
         17,
         false,
         1,
         0},
        {"rotation into blocks while resting: lands",
         {"#.........", "..#.......", ".........."},
         7,
         2,
         1,
         1,
         17,
         1,
         17,
         false,
         1,
         0},
        // The resting test takes the proposed kind in the drawn rotation:
        // kind 2 at the drawn place sits on (4, 20), kind 1 would hang.
        {"new kind rests where the old one hung",
         {".....#....", "..........", "...#......"},
         2,
         1,
         1,
         3,
         18,
         3,
         18,
         false,
         1,
         0},
        {"old kind hangs there",
         {"..........", "..........", "...#......"},
         1,
         1,
         1,
         3,
         19,
         3,
         18,
         true,
         1,
         1},
        // Two rows at once are judged by the end position alone: a flat
        // piece on a one-row ledge with a gap under it passes the ledge.
        {"two rows through a one-row ledge",
         {"...#......", ".........."},
         7,
         1,
         1,
         3,
         20,
         3,
         18,
         true,
         1,
         0},
        // Below the floor counts as the floor: the flat piece lands instead
        // of falling out of the well.
        {"two rows from the floor into row 22", {}, 7, 1, 1, 3, 22, 3, 20, false, 1, 0},
        {"upright piece half below the floor", {}, 7, 2, 2, 3, 19, 3, 17, false, 1, 0},
    };
    for (const MoveCase& m : cases) {
        SetBoard(m.board);
        PieceX = m.x;
        PieceY = m.y;
        DrawnX = m.drawnX;
        DrawnY = m.drawnY;
        uint8_t InsideWalls = 9, NotResting = 9;
        EXPECT_EQ(TryMove(m.kind, m.rotation, m.drawnRotation, InsideWalls, NotResting), m.result)
            << m.what;
        EXPECT_EQ(InsideWalls, m.insideWalls) << m.what;
        EXPECT_EQ(NotResting, m.notResting) << m.what;
        EXPECT_EQ(PieceFits(m.kind, m.rotation), m.result) << m.what;
    }
}

TEST(PieceFits, NewPieceFailsOnlyOnItsOwnCells) {
    PieceX = 3;
    PieceY = 1;
    SetBoard();
    BoardCell(3, 1) = 1;  // window column 0 of kind 1 is empty
    BoardCell(4, 2) = 1;
    EXPECT_TRUE(PieceFits(1, 1));
    BoardCell(6, 2) = 1;
    EXPECT_FALSE(PieceFits(1, 1));
}

TEST(LockPiece, SetsExactlyTheDrawnCellsAndKeepsTheFloor) {
    SetBoard();
    PieceX = 0;  // the proposal plays no part
    PieceY = 0;
    DrawnX = 3;
    DrawnY = 19;
    LockPiece(4, 1);  // .XXX / ..X.
    EXPECT_EQ(BoardRows(18, 21), (std::vector<std::string>{
                                     "..........",
                                     "...###....",
                                     "....#.....",
                                     "##########",
                                 }));
    DrawnX = -1;  // kind 7 upright in column 1, its lowest cell on row 20
    DrawnY = 17;
    LockPiece(7, 2);
    EXPECT_EQ(BoardRows(16, 21), (std::vector<std::string>{
                                     "..........",
                                     "#.........",
                                     "#.........",
                                     "#..###....",
                                     "#...#.....",
                                     "##########",
                                 }));
}

}  // namespace
