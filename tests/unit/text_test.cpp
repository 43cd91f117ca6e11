// Shadowed and accented text, boxes and number fields at exact pixels.
#include "ui/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/drawing.h"
#include "platform/graphics.h"
#include "state/shared_state.h"
#include "support/test_support.h"
#include "ui/boxes.h"

namespace {

using Rows = std::vector<std::string>;

// The whole screen, for comparing a drawing with one made another way.
std::vector<uint8_t> Snapshot() {
    std::vector<uint8_t> s;
    // Rows go in from the top, so pixel (x, y) lands at index y * ScreenWidth + x. The caron test
    // below relies on that order when it reads letters[y * 640 + x].
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) s.push_back(GetPixel(x, y));
    return s;
}

// Copies all the pixels after draw has worked on a newly opened test screen, so two results
// compare with == and a stray pixel anywhere makes them differ.
template <typename Draw>
std::vector<uint8_t> Drawn(Draw draw) {
    OpenTestScreen();
    draw();
    return Snapshot();
}

// Character 219 fills its 8 x 8 cell, so both layers show their edges. Colour 4 gives a face of 4
// + 8 = 12, a "c" in ScreenRows, from (10, 10) to (17, 17). The shadow keeps colour 4 and runs
// from (11, 11) to (18, 18), seen only where the face does not cover it.
TEST(ShadowText, ShadowIsOnePixelRightAndBelowTheFace) {
    OpenTestScreen();
    DrawShadowText(10, 10, Text("\xDB"), 4);
    EXPECT_EQ(ScreenRows(9, 9, 19, 19)[0], "00000000000");
    EXPECT_EQ(ScreenRows(9, 10, 19, 10)[0], "0cccccccc00");
    EXPECT_EQ(ScreenRows(9, 18, 19, 18)[0], "00444444440");
    EXPECT_EQ(GetPixel(18, 11), 4);
}

// The marker is a literal of its own because C and a are hexadecimal digits and would be read as
// part of the escape.
TEST(AccentedText, CaronOverCapitalCIsAThickVAboveTheLetter) {
    OpenTestScreen();
    DrawAccentedText(100, 100,
                     Text("\x1E"
                          "Ca"),
                     1);
    // Shadow layer at anchor (103, 99), face layer at (102, 98).
    EXPECT_EQ(ScreenRows(99, 95, 107, 99), (Rows{
                                               "000000000",
                                               "099009900",
                                               "009999110",
                                               "000991100",
                                               "000011000",
                                           }));
    // The text itself is the two letters, the marker taken out.
    const auto letters = Drawn([] { DrawShadowText(100, 100, Text("Ca"), 1); });
    // Drawn left the unaccented letters on the screen, so the accented text is drawn again.
    // Comparing starts at y 100 because the mark ends at y 99; a marker that took up a cell would
    // push both letters 8 pixels right and fail here.
    OpenTestScreen();
    DrawAccentedText(100, 100,
                     Text("\x1E"
                          "Ca"),
                     1);
    for (int y = 100; y < 110; ++y)
        for (int x = 96; x < 130; ++x)
            ASSERT_EQ(GetPixel(x, y), letters[y * 640 + x]) << x << "," << y;
}

// The face layer, 6 + 8 = 14 or "e", lies one pixel up and left of the shadow and covers it where
// they meet. The long stroke has its face on rows 12 and 13 and its shadow on rows 13 and 14, so
// row 13 shows shadow only at x 10.
TEST(AccentedText, StrokeAndAcuteShapes) {
    struct Case {
        uint8_t kind, wide;
        Rows rows;  // x 6..14, y 7..14 around the anchor (10, 10)
    };
    const Case cases[] = {
        {1,
         0,
         {"00000ee00", "0000ee660", "000ee6600", "000066000", "000000000", "000000000", "000000000",
          "000000000"}},  // acute: the right arm of the caron
        {3,
         1,
         {"000000000", "000000000", "000000000", "000000000", "000000000", "eeee00000", "eeee60000",
          "066660000"}},  // long stroke: two rows of four
        {3,
         0,
         {"000000000", "000000000", "000000000", "000000000", "000000000", "0000ee000", "000006600",
          "000000000"}},  // short stroke: two pixels
    };
    for (const Case& c : cases) {
        OpenTestScreen();
        DrawAccent(10, 10, 6, c.kind, c.wide);
        EXPECT_EQ(ScreenRows(6, 7, 14, 14), c.rows) << int(c.kind) << int(c.wide);
    }
}

// The leading space makes the mark depend on the letter's cell and not on the start of the text.
// The anchor's height depends on the letter: one above the text's y for C, S, Z and d, level with
// it for D, one below it for c, s and z.
TEST(AccentedText, EachLetterGetsItsMarkAtItsAnchor) {
    struct Case {
        const char* text;
        const char* plain;
        int16_t ax, ay;  // the anchor, for the text at (40, 40)
        uint8_t kind, wide;
    };
    // The letter stands in the second cell drawn, cx = 48, so ax = 51.
    const Case cases[] = {
        {" \x1E"
         "C",
         " C", 51, 39, 1, 1},
        {" \x1E"
         "S",
         " S", 51, 39, 1, 1},
        {" \x1E"
         "Z",
         " Z", 51, 39, 1, 1},
        {" \x1E"
         "c",
         " c", 51, 41, 1, 1},
        {" \x1E"
         "s",
         " s", 51, 41, 1, 1},
        {" \x1E"
         "z",
         " z", 51, 41, 1, 1},
        {" \x1E"
         "D",
         " D", 51, 40, 3, 1},
        {" \x1E"
         "d",
         " d", 51, 39, 3, 0},
        {" \x1F"
         "C",
         " C", 51, 39, 1, 0},
        {" \x1F"
         "c",
         " c", 51, 41, 1, 0},
        // After a marker is taken out, the next letter's cell is counted as drawn.
        {"\x1E"
         "c\x1E"
         "s",
         "cs", 51, 41, 1, 1},
    };
    for (const Case& c : cases) {
        const auto got = Drawn([&] { DrawAccentedText(40, 40, Text(c.text), 2); });
        const auto want = Drawn([&] {
            // Only the last row begins with a marker. Its c stands in the first cell, so that
            // caron is anchored at x 40 + 3 = 43; the s is at 48 because neither marker takes a
            // cell.
            if (c.text[0] == 0x1E) DrawAccent(43, 41, 2, 1, 1);
            DrawAccent(c.ax, c.ay, 2, c.kind, c.wide);
            DrawShadowText(40, 40, Text(c.plain), 2);
        });
        EXPECT_EQ(got, want) << c.plain;
    }
}

// The order of two markers matters: 30 before 31 still leaves c its acute, while 31 before 30, or
// 30 twice, leaves the second one to be drawn as a character.
TEST(AccentedText, MarkersWithoutAMarkAreRemovedOrKept) {
    struct Case {
        const char* accented;
        const char* same_as;  // drawn by DrawAccentedText
        bool plain;           // same_as drawn by DrawShadowText instead
    };
    const Case cases[] = {
        {"\x1E"
         "a",
         "a", true},  // no mark over a
        {"\x1F"
         "S",
         "S", true},             // acute only over C and c
        {"ab\x1E", "ab", true},  // marker at the end
        {"", "", true},          // empty text draws nothing
        {"\x1E\x1F"
         "c",
         "\x1F"
         "c",
         false},  // the caron marker goes, the acute stays
        {"\x1F\x1E"
         "c",
         "\x1E"
         "c",
         true},  // the second marker is drawn as character 30
        {"\x1E\x1E"
         "s",
         "\x1E"
         "s",
         true},
    };
    for (const Case& c : cases) {
        const auto got = Drawn([&] { DrawAccentedText(30, 30, Text(c.accented), 3); });
        const auto want = Drawn([&] {
            if (c.plain) {
                DrawShadowText(30, 30, Text(c.same_as), 3);
            } else {
                // Here the expected picture comes from DrawAccentedText too; the test above is
                // what ties that mark to DrawAccent.
                DrawAccentedText(30, 30, Text(c.same_as), 3);
            }
        });
        EXPECT_EQ(got, want) << c.accented;
    }
    // DrawShadowText draws markers as characters and no marks.
    OpenTestScreen();
    DrawShadowText(30, 30,
                   Text("\x1E"
                        "C"),
                   3);
    // Colour 3 has the face colour 11, and a mark over a capital would put it in the rows just
    // above y 30.
    EXPECT_EQ(CountColor(30, 20, 50, 29, 11), 0);
}

TEST(CaptionBox, CaptionIsCentredNearTheTopWithACornerMark) {
    const auto box = Drawn([] { DrawCaptionBox(30, 55, 185, 95, 2, Text("Abcd")); });
    // The middle of 30 and 185 is 107; less half the 32 pixels of four characters, plus 2, that
    // gives x 93. The caption's y is the top plus 6.
    const auto want = Drawn([] {
        DrawBevel(30, 55, 185, 95);
        DrawShadowText(93, 61, Text("Abcd"), 2);
        SetColor(0);
        Rectangle(32, 57, 35, 59);
    });
    EXPECT_EQ(box, want);
    OpenTestScreen();
    DrawCaptionBox(30, 55, 185, 95, 2, Text(""));
    EXPECT_EQ(ScreenRows(31, 56, 37, 60),
              (Rows{"8888888", "8000088", "8088088", "8000088", "8888888"}));
}

// The caption is placed by its stored length. With the marker that is four characters and x 93,
// though only three cells are drawn; without it, 107 - 12 + 2 = 97.
TEST(CaptionBox, MarkersCountInTheWidthAndSelectAccentedText) {
    const auto marked = Drawn([] {
        DrawCaptionBox(30, 55, 185, 95, 2,
                       Text("\x1E"
                            "Sab"));
    });
    const auto want = Drawn([] {
        DrawBevel(30, 55, 185, 95);
        DrawAccentedText(93, 61,
                         Text("\x1E"
                              "Sab"),
                         2);
        SetColor(0);
        Rectangle(32, 57, 35, 59);
    });
    EXPECT_EQ(marked, want);
    // Three characters without a marker stand 4 pixels further right.
    const auto three = Drawn([] { DrawCaptionBox(30, 55, 185, 95, 2, Text("Sab")); });
    const auto three_want = Drawn([] {
        DrawBevel(30, 55, 185, 95);
        DrawShadowText(97, 61, Text("Sab"), 2);
        SetColor(0);
        Rectangle(32, 57, 35, 59);
    });
    EXPECT_EQ(three, three_want);
}

TEST(NumberBox, ClearsItsStripAndCentresTheDigits) {
    OpenTestScreen();
    SetFillStyle(1, 1);
    Bar(0, 420, 120, 470);
    // The wider number goes first, so digits left over from 88 would show beside the 0 if the
    // strip were not cleared. The backdrop of colour 1 makes the strip's edges visible.
    DrawNumberBox(35, 100, 440, 4, 88);
    DrawNumberBox(35, 100, 440, 4, 0);
    // The strip runs from (37, 439) to (96, 454).
    EXPECT_EQ(GetPixel(36, 439), 1);
    EXPECT_EQ(GetPixel(37, 439), 8);
    EXPECT_EQ(GetPixel(96, 454), 8);
    EXPECT_EQ(GetPixel(97, 454), 1);
    EXPECT_EQ(GetPixel(37, 455), 1);
    EXPECT_EQ(GetPixel(37, 438), 1);
    // Only the second number shows: a single 0 at x 35 + 32 - 4 + 2 = 65, top row 442.
    OpenTestScreen();
    SetFillStyle(1, 1);
    Bar(0, 420, 120, 470);
    SetFillStyle(1, 8);
    Bar(37, 439, 96, 454);
    DrawShadowText(65, 442, Text("0"), 4);
    const auto want = Snapshot();
    OpenTestScreen();
    SetFillStyle(1, 1);
    Bar(0, 420, 120, 470);
    DrawNumberBox(35, 100, 440, 4, 88);
    DrawNumberBox(35, 100, 440, 4, 0);
    EXPECT_EQ(Snapshot(), want);
}

// The sign counts as a character when centring: 35 + 32 - 8 + 2 = 61, against 65 for a single
// digit.
TEST(NumberBox, NegativeNumbersHaveAMinusSign) {
    const auto got = Drawn([] { DrawNumberBox(35, 100, 440, 4, -5); });
    const auto want = Drawn([] {
        SetFillStyle(1, 8);
        Bar(37, 439, 96, 454);
        DrawShadowText(61, 442, Text("-5"), 4);
    });
    EXPECT_EQ(got, want);
}

// Cutting a score to its low 16 bits would show 65536 as 0 and 40000 as -25536; the limits 32767
// and -32768 are expected instead.
TEST(ShowScore, ClampsScoresBeyondSixteenBits) {
    const struct {
        int32_t score;
        const char* shown;
    } cases[] = {
        {0, "0"},         {7, "7"},         {32767, "32767"}, {32768, "32767"},
        {40000, "32767"}, {65536, "32767"}, {-5, "-5"},       {-40000, "-32768"},
    };
    for (const auto& c : cases) {
        Score = c.score;
        const auto got = Drawn([] { ShowScore(); });
        const CountedString digits = Text(c.shown);
        const auto want = Drawn([&] {
            SetFillStyle(1, 8);
            Bar(37, 439, 96, 454);
            DrawShadowText(static_cast<int16_t>(35 + 32 - TextWidth(digits) / 2 + 2), 442, digits,
                           4);
        });
        EXPECT_EQ(got, want) << c.score;
    }
    // Score is shared state that outlives the test, so it goes back to 0.
    Score = 0;
}

}  // namespace
