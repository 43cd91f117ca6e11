// The graphics device at exact pixels.
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include "platform/font.h"
#include "platform/headless/screen_png.h"
#include "support/test_support.h"
#include "ui/boxes.h"

namespace {

using Rows = std::vector<std::string>;

// The picture starts at (19, 28), so its column is x - 19 and its row y - 28; colours are hex
// digits, with c for 12. The front outline spans (20, 30) to (26, 35). Depth 1 repeats its top and
// right edges one pixel up and to the right: row 29 from x 21 to 27, and column 27 from y 29 to
// 34.
TEST(Graphics, Bar3DWithDepthOneAddsTopRowAndRightColumn) {
    OpenTestScreen();
    SetFillStyle(1, 4);
    SetColor(12);
    Bar3D(20, 30, 26, 35, 1, true);
    EXPECT_EQ(ScreenRows(19, 28, 28, 37), (Rows{
                                              "0000000000",
                                              "00ccccccc0",
                                              "0cccccccc0",
                                              "0c44444cc0",
                                              "0c44444cc0",
                                              "0c44444cc0",
                                              "0c44444cc0",
                                              "0ccccccc00",
                                              "0000000000",
                                              "0000000000",
                                          }));
}

// Both corners count as part of the front, so 220 to 236 is 17 pixels and the depth column at 237
// makes 18. Inside the outline 221 to 235 is left for the fill, 15 pixels each way.
TEST(Graphics, Bar3DWellCellShowsAnEighteenPixelBlock) {
    OpenTestScreen();
    SetFillStyle(1, 4);
    SetColor(12);
    Bar3D(220, 50, 236, 66, 1, true);
    EXPECT_EQ(CountColor(221, 51, 235, 65, 4), 15 * 15);
    // Row 49 from x 221 to 237 and column 237 from y 49 to 65.
    EXPECT_EQ(CountColor(221, 49, 237, 49, 12), 17);
    EXPECT_EQ(CountColor(237, 49, 237, 65, 12), 17);
    // The depth edges are shifted diagonally, which leaves the top left and bottom right corners
    // of the 18-pixel square unpainted.
    EXPECT_EQ(GetPixel(220, 49), 0);
    EXPECT_EQ(GetPixel(237, 66), 0);
    EXPECT_EQ(GetPixel(238, 49), 0);
}

// The side column still starts one pixel above the front, at (14, 9). Leaving out the top drops
// only the pixels from x 11 to 13 in that row.
TEST(Graphics, Bar3DWithoutTopDrawsOnlyTheRightEdge) {
    OpenTestScreen();
    SetFillStyle(1, 2);
    SetColor(10);
    Bar3D(10, 10, 13, 13, 1, false);
    EXPECT_EQ(ScreenRows(9, 9, 15, 14), (Rows{
                                            "00000a0",
                                            "0aaaaa0",
                                            "0a22aa0",
                                            "0a22aa0",
                                            "0aaaa00",
                                            "0000000",
                                        }));
}

// The lit edges own the shared corners: (16, 10) and (10, 14) are both 7. The dark edges have
// colour 0 like the empty screen, so here they show only as the place where the grey face ends.
TEST(Graphics, BevelLightsTopAndLeftAndShadesBottomAndRight) {
    OpenTestScreen();
    DrawBevel(10, 10, 16, 14);
    EXPECT_EQ(ScreenRows(9, 9, 17, 15), (Rows{
                                            "000000000",
                                            "077777770",
                                            "078888800",
                                            "078888800",
                                            "078888800",
                                            "070000000",
                                            "000000000",
                                        }));
}

TEST(Graphics, FillPatternsAreAlignedToTheScreen) {
    for (int p = 0; p < 12; ++p) {
        OpenTestScreen();
        SetFillStyle(1, 5);
        Bar(0, 0, 40, 40);  // off pixels must become the background, not stay
        SetFillStyle(p, 14);
        Bar(3, 5, 20, 22);  // corners off the 8-pixel grid
        for (int y = 5; y <= 22; ++y) {
            for (int x = 3; x <= 20; ++x) {
                // The expected pixel is looked up by its place on the screen, not by its distance
                // from the bar's corner, so a pattern started afresh at (3, 5) would fail.
                const bool on = FillPatternLights(p, x, y);
                ASSERT_EQ(GetPixel(x, y), on ? 14 : 0)
                    << "pattern " << p << " at " << x << "," << y;
            }
        }
        // One pixel past the right and the bottom edge the first bar's colour must remain: the
        // corners given to Bar are the last ones painted.
        EXPECT_EQ(GetPixel(21, 22), 5);
        EXPECT_EQ(GetPixel(3, 23), 5);
    }
}

TEST(Graphics, UserLinePatternLightsOnePixelInSixteen) {
    OpenTestScreen();
    SetColor(8);
    // The pattern 16 has only bit 4 set, so the fifth pixel of each sixteen is lit, counted from
    // the line's start at y 50.
    SetLineStyle(4, 16, 1);
    Line(238, 50, 238, 450);
    // The line style holds for later lines too, so it is set back to solid before the next check.
    SetLineStyle(0, 1, 1);
    std::vector<int> lit;
    for (int y = 0; y < ScreenHeight; ++y)
        if (GetPixel(238, y) == 8) lit.push_back(y);
    // The lit rows run from 54 to 54 + 16 * 24 = 438; the next would be 454, beyond the end at
    // 450. The whole column was searched, so a stray pixel outside the line would change the
    // count.
    ASSERT_EQ(lit.size(), 25u);
    for (size_t i = 0; i < lit.size(); ++i) EXPECT_EQ(lit[i], 54 + 16 * static_cast<int>(i));
    Line(10, 5, 20, 5);  // solid again, both end points
    EXPECT_EQ(CountColor(10, 5, 20, 5, 8), 11);
    EXPECT_EQ(GetPixel(9, 5), 0);
    EXPECT_EQ(GetPixel(21, 5), 0);
}

// The second LineTo has no MoveTo before it: it gives a vertical line only if the first one left
// the position at (8, 5).
TEST(Graphics, LineToStartsAtAndMovesTheCurrentPosition) {
    OpenTestScreen();
    SetColor(3);
    MoveTo(5, 5);
    LineTo(8, 5);
    LineTo(8, 7);
    EXPECT_EQ(ScreenRows(4, 4, 9, 8), (Rows{"000000", "033330", "000030", "000030", "000000"}));
}

TEST(Graphics, DrawingOffTheScreenIsClipped) {
    OpenTestScreen();
    SetFillStyle(1, 6);
    Bar(-5, -5, 2, 1);
    // What is left of the bar is x 0 to 2 and y 0 to 1, six pixels. The area counted is one pixel
    // larger each way, to catch a bar that reaches too far.
    EXPECT_EQ(CountColor(0, 0, 3, 2, 6), 6);
    SetColor(9);
    Line(-100, 470, 800, 490);
    Rectangle(630, 470, 700, 500);
    OutTextXY(636, 476, Text("WW"));
    Bar3D(-10, -10, 700, 500, 1, true);
    // The last bar has covered the whole screen with colour 6, so a 0 here comes from reading
    // outside the screen and not from an unpainted pixel.
    EXPECT_EQ(GetPixel(-1, 0), 0);
    EXPECT_EQ(GetPixel(640, 0), 0);
}

TEST(Graphics, TextDrawsOnlyTheSetPixelsOfEachGlyph) {
    OpenTestScreen();
    SetFillStyle(1, 5);
    // A coloured ground tells an unset glyph pixel that is left alone from one painted with the
    // background colour 0.
    Bar(0, 0, 40, 20);
    SetColor(15);
    OutTextXY(4, 6, Text("A\xDB"));
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            // Bit 7 of a glyph row is its leftmost pixel.
            const bool on = (FontRows['A'][r] >> (7 - c)) & 1;
            EXPECT_EQ(GetPixel(4 + c, 6 + r), on ? 15 : 5);
        }
    }
    EXPECT_EQ(CountColor(12, 6, 19, 13, 15), 64);  // character 219 is the full block
    EXPECT_EQ(TextWidth(Text("abc")), 24);
    EXPECT_EQ(TextWidth(Text("")), 0);
}

TEST(Graphics, FontHasBlankSpaceAndDistinctArrows) {
    for (int ch : {0, 32, 255})
        for (int r = 0; r < 8; ++r) EXPECT_EQ(FontRows[ch][r], 0) << ch;
    // The lower limit on lit pixels keeps an empty glyph from passing as an arrow, and the
    // pairwise comparison keeps two directions from sharing one shape.
    for (int a : {24, 25, 26, 27, 30, 31}) {
        int set = 0;
        for (int r = 0; r < 8; ++r) set += __builtin_popcount(FontRows[a][r]);
        EXPECT_GE(set, 8) << a;
        for (int b : {24, 25, 26, 27, 30, 31}) {
            if (a != b) {
                EXPECT_NE(FontRows[a], FontRows[b]) << a << " " << b;
            }
        }
    }
}

TEST(Graphics, ClearDeviceFillsWithTheBackgroundColour) {
    OpenTestScreen();
    SetFillStyle(1, 7);
    Bar(0, 0, 639, 479);
    SetBkColor(0);
    ClearDevice();
    EXPECT_EQ(CountColor(0, 0, 639, 479, 0), 640 * 480);
}

TEST(Graphics, PaletteStartsAsTheEgaColoursAndRecoloursWhatIsDrawn) {
    OpenTestScreen();
    uint32_t rgb[16];
    ScreenPalette(rgb);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(rgb[c], EgaRgb(c)) << c;

    const std::string dir = MakeTempDir();
    // This bar is drawn once, before the palette changes. The second picture can only differ if
    // pixels keep their colour number and the palette is applied when the picture is written.
    SetFillStyle(1, 8);
    Bar(0, 0, 9, 9);
    ASSERT_TRUE(WriteScreenPng((dir + "/before.png").c_str()));
    // Colour 8 uses register 56; only the low six bits of each value count.
    SetRGBPalette(56, 200, 90, 300);
    SetRGBPalette(6, 63, 63, 63);  // colour 6 uses register 20, not 6
    ASSERT_TRUE(WriteScreenPng((dir + "/after.png").c_str()));
    EXPECT_EQ(ReadPng(dir + "/before.png").At(5, 5), 0x555555u);
    // 200 -> 8 -> 0x20, 90 -> 26 -> 0x69, 300 -> 44 -> 0xB2
    EXPECT_EQ(ReadPng(dir + "/after.png").At(5, 5), 0x2069B2u);
    // The palette is read by colour number, so the write to register 6 must leave colour 6 as it
    // was, while colour 8 shows what register 56 was given.
    ScreenPalette(rgb);
    EXPECT_EQ(rgb[6], 0xAA5500u);
    EXPECT_EQ(rgb[8], 0x2069B2u);
    // Colour 6 follows its own register 20; the largest six-bit value, 63, becomes 0xFF.
    SetRGBPalette(20, 0, 63, 0);
    ScreenPalette(rgb);
    EXPECT_EQ(rgb[6], 0x00FF00u);
    OpenTestScreen();  // the mode opens with the standard colours again
}

}  // namespace
