// Pieces and landed blocks on the screen.
#include <gtest/gtest.h>

#include "game/drawing.h"
#include "platform/random.h"
#include "unit/game_fixture.h"

namespace {

// The style picks where the colours come from. Styles 16 and 25 give fill 4, the kind drawn, and
// outline 12 = 4 + 8; styles 9 and 15 are themselves the fill, with outline 8.
TEST(DrawPiece, FillsByBlockStyleFamily) {
    struct Case {
        int16_t style;
        int fill, outline;
    } const cases[] = {{16, 4, 12}, {25, 4, 12}, {9, 9, 8}, {15, 15, 8}};
    for (const Case& k : cases) {
        OpenTestScreen();
        BlockStyle = k.style;
        PieceX = 3;
        PieceY = 5;
        DrawPiece(4, 1);  // .XXX / ..X.
        for (auto [x, y] : {std::pair{4, 5}, {5, 5}, {6, 5}, {5, 6}}) {
            EXPECT_EQ(WellCellMismatches(x, y, 1, k.fill, k.outline), 0) << k.style << " " << x;
        }
        // Window column 0 is PieceX, so these three are blank cells of the piece's own window and
        // must stay black.
        EXPECT_TRUE(WellCellIs(4, 6, 0));
        EXPECT_TRUE(WellCellIs(6, 6, 0));
        EXPECT_TRUE(WellCellIs(3, 5, 0));
    }
}

TEST(ErasePiece, PaintsOnlyTheDrawnPiecesCells) {
    OpenTestScreen();
    BlockStyle = 17;
    PieceX = 3;
    PieceY = 5;
    DrawPiece(3, 1);  // columns 4, 5
    PieceX = 5;
    DrawPiece(3, 1);  // columns 6, 7, 3 pixels to the right
    // Cell column 5 ends with its depth edge at x = 317 and column 6 starts at 320, so an erase
    // that reaches one pixel too far already changes this area.
    const auto neighbour = ScreenRows(318, 120, 380, 170);
    // Erasing goes by DrawnX and DrawnY. PieceX is still 5 here, so an erase that went by it would
    // remove the neighbour instead.
    DrawnX = 3;
    DrawnY = 5;
    ErasePiece(3, 1);
    for (auto [x, y] : {std::pair{4, 5}, {5, 5}, {4, 6}, {5, 6}}) EXPECT_TRUE(WellCellIs(x, y, 0));
    EXPECT_EQ(ScreenRows(318, 120, 380, 170), neighbour);
}

TEST(DrawPieceAt, OriginRow33IsThePreviewAndRow32AMiniature) {
    OpenTestScreen();
    BlockStyle = 17;
    DrawPieceAt(3, 1, 9, 33);  // .XX. / .XX.: window columns 1, 2
    EXPECT_EQ(CellMismatches(75, 350, 91, 366, 1, 3, 11), 0);
    EXPECT_EQ(CellMismatches(95, 370, 111, 386, 1, 3, 11), 0);
    // Each block covers 18 x 18 pixels less two corners, 322 in all, so anything drawn outside the
    // four blocks lowers the count of black pixels.
    EXPECT_EQ(CountColor(0, 0, 639, 479, 0), 640 * 480 - 4 * (18 * 18 - 2));
    OpenTestScreen();
    DrawPieceAt(3, 1, 9, 32);
    EXPECT_EQ(CellMismatches(100, 350, 109, 359, 1, 3, 11), 0);
    EXPECT_EQ(CellMismatches(110, 360, 119, 369, 1, 3, 11), 0);
}

TEST(DrawPieceAt, MiniatureCellsTouch) {
    OpenTestScreen();
    BlockStyle = 17;
    DrawPieceAt(7, 1, 46, 32);  // XXXX at x 460..499, y 350..359
    // Cells are 10 pixels apart, so the depth edge of one falls on the left outline of the next,
    // at x = 470, 480 and 490. Only the last one shows by itself, at x = 500.
    EXPECT_EQ(ScreenRows(459, 355, 501, 355)[0], "0f77777777ff77777777ff77777777ff77777777ff0");
    EXPECT_EQ(ScreenRows(459, 349, 501, 349)[0], "00" + std::string(40, 'f') + "0");
}

TEST(RedrawBoard, GivesEveryBlockTheStylesFillAndClearsTheRest) {
    struct Case {
        int16_t style;
        int pattern, color;  // 0 0: from the generator
    } const cases[] = {{16, 3, 8}, {17, 6, 8}, {18, 1, 2}, {19, 1, 3}, {20, 1, 8}, {21, 1, 5},
                       {22, 1, 6}, {23, 0, 0}, {24, 0, 0}, {25, 0, 0}, {1, 1, 1},  {12, 1, 12}};
    for (const Case& k : cases) {
        OpenTestScreen();
        BlockStyle = k.style;
        int pattern = k.pattern, color = k.color;
        SeedRandom(1234);
        // These calls must match RedrawBoard's in number and order, pattern before colour. One
        // draw serves the whole board, as every block is checked against the same pair.
        if (k.style == 23) pattern = 1, color = Random(15) + 1;
        if (k.style == 24) pattern = Random(11) + 1, color = 8;
        if (k.style == 25) pattern = Random(11) + 1, color = Random(15) + 1;
        // Seeding again makes RedrawBoard get the numbers just drawn above.
        SeedRandom(1234);
        SetBoard({"#.........", "##.......#", "#########."});
        BoardCell(10, 1) = 1;
        // Something drawn in every cell, and a mark where row 21 would be.
        SetFillStyle(1, 13);
        Bar(219, 49, 418, 446);
        Bar(200, 447, 440, 470);
        RedrawBoard();
        for (int x = 1; x <= 10; ++x) {
            for (int y = 1; y <= 20; ++y) {
                if (BoardCell(x, y)) {
                    EXPECT_EQ(WellCellMismatches(x, y, pattern, color, 8), 0)
                        << k.style << " " << x << " " << y;
                } else {
                    EXPECT_TRUE(WellCellIs(x, y, 0)) << k.style << " " << x << " " << y;
                }
            }
        }
        // The mark is 241 x 24 pixels. SetBoard fills floor row 21, so a redraw that ran one row
        // too far would paint blocks over it.
        EXPECT_EQ(CountColor(200, 447, 440, 470, 13), 241 * 24) << k.style;
    }
}

}  // namespace
