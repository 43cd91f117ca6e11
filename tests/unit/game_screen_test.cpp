// The game screen at exact pixels.
#include <gtest/gtest.h>

#include "unit/game_fixture.h"

namespace {

// A bevel's lit top and left edges, its dark bottom and right edges and, if
// asked, its dark grey face.
void ExpectBevel(int x1, int y1, int x2, int y2, bool face, bool mark = false) {
    SCOPED_TRACE(testing::Message() << "bevel " << x1 << "," << y1);
    EXPECT_EQ(CountColor(x1, y1, x2, y1, 7), x2 - x1 + 1);
    EXPECT_EQ(CountColor(x1, y1, x1, y2, 7), y2 - y1 + 1);
    EXPECT_EQ(CountColor(x1 + 1, y2, x2, y2, 0), x2 - x1);
    EXPECT_EQ(CountColor(x2, y1 + 1, x2, y2, 0), y2 - y1);
    if (face) {
        EXPECT_EQ(CountColor(x1 + 1, y1 + 1, x2 - 1, y2 - 1, 8), (x2 - x1 - 1) * (y2 - y1 - 1));
    }
    if (mark) {  // the caption box's corner mark
        EXPECT_EQ(CountColor(x1 + 2, y1 + 2, x1 + 5, y1 + 4, 0), 10);
        EXPECT_EQ(CountColor(x1 + 3, y1 + 3, x1 + 4, y1 + 3, 8), 2);
    }
}

// A text of len characters at (x, y) in shadow colour c: only the
// background, c and c + 8 in its cells and the shadow's extra pixel column
// and row, the face colour present, and no face colour in the column after.
void ExpectText(int x, int y, int len, int c, int bg) {
    SCOPED_TRACE(testing::Message() << "text at " << x << "," << y);
    const int x2 = x + 8 * len, y2 = y + 8;
    const int all = (x2 - x + 1) * (y2 - y + 1);
    EXPECT_EQ(CountColor(x, y, x2, y2, static_cast<uint8_t>(bg)) +
                  CountColor(x, y, x2, y2, static_cast<uint8_t>(c)) +
                  CountColor(x, y, x2, y2, static_cast<uint8_t>(c + 8)),
              all);
    EXPECT_GT(CountColor(x, y, x2 - 1, y2 - 1, static_cast<uint8_t>(c + 8)), 4 * len);
    EXPECT_GT(CountColor(x + 1, y + 1, x2, y2, static_cast<uint8_t>(c)), 0);
    EXPECT_EQ(CountColor(x - 1, y, x - 1, y2, static_cast<uint8_t>(c + 8)), 0);
    EXPECT_EQ(CountColor(x2 + 1, y, x2 + 1, y2, static_cast<uint8_t>(c + 8)), 0);
}

void PlayUntilEscape(int16_t style) {
    SpeedFactor = 1000;
    Level = 1;
    BlockStyle = style;
    // The first piece dropped to the floor; the second, an O, just entered.
    SeedRandom(SeedForSecondKind(3));
    ASSERT_EQ(RunGame("Space wait:200 Esc"), -1);
}

TEST(GameScreen, BoxesTextsAndFields) {
    PlayUntilEscape(17);
    ExpectBevel(450, 55, 610, 80, false, true);
    ExpectText(492, 61, 10, 1, 8);  // statistics caption
    for (int k = 1; k <= 7; ++k) {
        ExpectBevel(520, 40 * k + 70, 600, 40 * k + 90, false);
        ExpectText(558, 40 * k + 77, 1, 7, 8);  // counter 0 ..
    }
    ExpectText(455, 420, 7, 1, 0);  // total label
    ExpectBevel(520, 410, 600, 430, false);
    ExpectText(558, 417, 1, 7, 8);
    ExpectText(20, 6, 12, 1, 0);
    ExpectBevel(30, 55, 185, 95, false, true);
    ExpectText(93, 61, 4, 2, 8);   // level caption
    ExpectText(105, 77, 1, 4, 8);  // level 1
    ExpectBevel(30, 115, 185, 155, false, true);
    ExpectText(65, 121, 11, 2, 8);  // lines caption
    ExpectText(105, 137, 1, 4, 8);  // lines 0
    ExpectBevel(30, 175, 185, 315, false, true);
    ExpectText(85, 181, 6, 2, 8);   // legend caption
    ExpectText(70, 215, 1, 6, 8);   // 7
    ExpectText(80, 215, 1, 4, 8);   // left arrow
    ExpectText(110, 215, 1, 4, 8);  // right arrow
    ExpectText(120, 215, 1, 6, 8);  // 9
    ExpectText(95, 225, 1, 4, 8);   // down arrow
    ExpectText(95, 235, 1, 6, 8);   // 4
    ExpectText(80, 245, 5, 4, 8);
    ExpectText(70, 200, 6, 4, 8);   // rotate label
    ExpectText(120, 200, 1, 6, 8);  // 8
    ExpectText(45, 280, 12, 6, 8);
    ExpectText(45, 295, 16, 6, 8);
    ExpectBevel(30, 420, 105, 460, false, true);
    ExpectText(45, 426, 6, 7, 8);           // score caption
    ExpectText(61, 442, 2, 4, 8);           // score 17
    ExpectBevel(212, 50, 217, 448, true);   // left wall
    ExpectBevel(207, 450, 431, 455, true);  // floor
    ExpectBevel(421, 50, 426, 448, true);   // right wall
    ExpectBevel(440, 395, 610, 400, true);  // separator
    // The preview is off: its area is black.
    EXPECT_EQ(CountColor(54, 348, 134, 388, 0), 81 * 41);
}

TEST(GameScreen, ColumnGuidesAreOnePixelInSixteenInTheGaps) {
    PlayUntilEscape(17);
    for (int x = 238; x <= 398; x += 20) {
        std::string column, expected;
        for (int y = 50; y <= 449; ++y) {
            column +=
                "0123456789abcdef"[GetPixel(static_cast<int16_t>(x), static_cast<int16_t>(y))];
            expected += (y - 50) % 16 == 4 ? '8' : '0';
        }
        // The landed piece's and the falling piece's depth edges reach
        // column 297 and 337 at most, never a guide.
        EXPECT_EQ(column, expected) << x;
    }
    EXPECT_EQ(GetPixel(239, 54), 0);
    EXPECT_EQ(GetPixel(237, 54), 0);
}

TEST(GameScreen, WellCellsAndMiniaturesInBothBlockStyleFamilies) {
    struct Case {
        int16_t style;
        bool byKind;
    } const cases[] = {{17, true}, {9, false}};
    for (const Case& k : cases) {
        PlayUntilEscape(k.style);
        auto fill = [&](int kind) { return k.byKind ? kind : k.style; };
        auto outline = [&](int kind) { return k.byKind ? kind + 8 : 8; };
        // Landed kind 1 at origin (3, 19), falling kind 3 at (3, 1).
        for (auto [x, y] : {std::pair{4, 19}, {5, 19}, {5, 20}, {6, 20}}) {
            EXPECT_EQ(WellCellMismatches(x, y, 1, fill(1), outline(1)), 0) << k.style;
        }
        for (auto [x, y] : {std::pair{4, 1}, {5, 1}, {4, 2}, {5, 2}}) {
            EXPECT_EQ(WellCellMismatches(x, y, 1, fill(3), outline(3)), 0) << k.style;
        }
        EXPECT_TRUE(WellCellIs(6, 1, 0));
        EXPECT_TRUE(WellCellIs(4, 20, 0));
        for (int kind = 1; kind <= 7; ++kind) {
            int cells = 0;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    if (!PieceCell(static_cast<PieceKind>(kind), 1, r, c)) continue;
                    ++cells;
                    const int x1 = 460 + 10 * c, y1 = 40 * kind + 70 + 10 * r;
                    // Neighbours touch: a later cell's outline covers the
                    // depth edge of the one before, so only the cell proper.
                    EXPECT_EQ(CountColor(x1 + 1, y1 + 1, x1 + 8, y1 + 8,
                                         static_cast<uint8_t>(fill(kind))),
                              64)
                        << k.style << " kind " << kind;
                    EXPECT_EQ(GetPixel(static_cast<int16_t>(x1), static_cast<int16_t>(y1 + 5)),
                              outline(kind));
                }
            }
            EXPECT_EQ(cells, 4);
        }
    }
}

}  // namespace
