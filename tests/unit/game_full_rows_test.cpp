// The removal of full rows after a landing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/drawing.h"
#include "game/full_rows.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "ui/boxes.h"
#include "unit/game_fixture.h"

namespace {

// The sound log since `from`, as "<ms after from> <hz>" lines.
std::vector<std::string> SoundsSince(size_t from, int64_t startUs) {
    std::vector<std::string> out;
    const auto& log = HeadlessSoundLog();
    for (size_t i = from; i < log.size(); ++i) {
        // An entry starts with its absolute time in ms, and strtol stops at the space after it.
        // With startUs = 2000000, "2015 off" becomes "15 off".
        const long ms = std::strtol(log[i].c_str(), nullptr, 10);
        out.push_back(std::to_string(ms - startUs / 1000) + log[i].substr(log[i].find(' ')));
    }
    return out;
}

// How much the picture's version grows while f draws.
template <typename F>
uint64_t Draws(F f) {
    // The version has to grow by the same amount whether or not a drawing changes any pixel,
    // because the tests compare first drawings with repeated ones.
    const uint64_t v = ScreenVersion();
    f();
    return ScreenVersion() - v;
}

// Both boards have eight rows, which SetBoard puts in rows 13 to 20. The expected lines, score,
// sounds and number of drawings all follow from removed.
struct RowsCase {
    const char* what;
    std::vector<std::string> before, after;  // rows 13..20
    int removed;
};

TEST(ClearFullRows, TableOfBoards) {
    const std::string full = "##########";
    const std::string none = "..........";
    const RowsCase cases[] = {
        {"no full row",
         {none, none, none, none, none, "#.........", "#########.", ".#########"},
         {none, none, none, none, none, "#.........", "#########.", ".#########"},
         0},
        {"rows 19 and 20",
         {none, none, none, none, none, "#..#......", full, full},
         {none, none, none, none, none, none, none, "#..#......"},
         2},
        {"rows 18 and 20, not 19",
         {none, none, none, none, "..#.......", full, "#.#.#.#.#.", full},
         {none, none, none, none, none, none, "..#.......", "#.#.#.#.#."},
         2},
        {"rows 17 to 20",
         {none, none, none, "....##....", full, full, full, full},
         {none, none, none, none, none, none, none, "....##...."},
         4},
    };
    // The run without sound must give the same board, score and picture, and leave the sound log
    // as it was.
    for (uint8_t sound : {1, 0}) {
        for (const RowsCase& k : cases) {
            OpenTestScreen();
            BlockStyle = 17;
            Level = 3;
            Lines = 5;
            Score = 100;
            SetBoard(k.before);
            // Nothing of the old picture may stay in the well after a redraw;
            // with no removal, nothing is redrawn.
            PieceX = 3;
            PieceY = 18;
            // The piece is only painted, at columns 3 to 6 of row 18, and never entered in the
            // board. A redraw from the board therefore has to wipe it out, while a call that
            // removes nothing has to leave it.
            DrawPiece(7, 1);
            const auto well = ScreenRows(219, 49, 418, 446);
            // The log and the clock run on from case to case, so both are noted just before the
            // call.
            const size_t logFrom = HeadlessSoundLog().size();
            const int64_t t0 = VirtualUs();
            const uint64_t draws = Draws([&] { ClearFullRows(sound); });

            EXPECT_EQ(BoardRows(13, 20), k.after) << k.what;
            // The floor is filled in all ten columns like a full row, but must be neither removed
            // nor counted.
            EXPECT_EQ(BoardRows(21, 21)[0], full) << k.what;
            EXPECT_EQ(Lines, 5 + k.removed) << k.what;
            // Each row earns the level: with level 3, two rows give 106 and four give 112.
            EXPECT_EQ(Score, 100 + 3 * k.removed) << k.what;

            std::vector<std::string> sounds;
            if (sound) {
                // These three tones sound even when no row is full.
                sounds = {"0 100", "5 200", "10 300", "15 off"};
                for (int i = 0; i < k.removed; ++i) {
                    // Each removed row takes 20 ms, and the next starts in the ms in which the one
                    // before goes off. Two rows give 500 Hz at 15, 750 at 25, off at 35, then 500
                    // at 35, 750 at 45 and off at 55.
                    const int t = 15 + 20 * i;
                    sounds.push_back(std::to_string(t) + " 500");
                    sounds.push_back(std::to_string(t + 10) + " 750");
                    sounds.push_back(std::to_string(t + 20) + " off");
                }
            }
            EXPECT_EQ(SoundsSince(logFrom, t0), sounds) << k.what;

            if (k.removed == 0) {
                EXPECT_EQ(ScreenRows(219, 49, 418, 446), well) << k.what;
                EXPECT_EQ(draws, 0u) << k.what;
                continue;
            }
            for (int x = 1; x <= 10; ++x) {
                for (int y = 1; y <= 20; ++y) {
                    if (BoardCell(x, y)) {
                        // Style 17 redraws landed blocks in pattern 6 and colour 8, whatever kind
                        // they came from.
                        EXPECT_EQ(WellCellMismatches(x, y, 6, 8, 8), 0) << k.what;
                    } else {
                        EXPECT_TRUE(WellCellIs(x, y, 0)) << k.what << " " << x << " " << y;
                    }
                }
            }
            // The fields show the new values: drawing them again changes nothing.
            const auto fields = ScreenRows(30, 130, 185, 460);
            // This repeats the drawing of both fields to learn its cost in version steps; the
            // picture taken before it shows whether the values were already up to date.
            const uint64_t perRow = Draws([] {
                DrawNumberBox(45, 170, 135, 4, Lines);
                ShowScore();
            });
            EXPECT_EQ(ScreenRows(30, 130, 185, 460), fields) << k.what;
            // The boxes once per row, the well once.
            const uint64_t redraw = Draws([] { RedrawBoard(); });
            // With two rows removed this is 2 x perRow + redraw, so a redraw of the well after
            // each row would fail here.
            EXPECT_EQ(draws, k.removed * perRow + redraw) << k.what;
        }
    }
}

TEST(ClearFullRows, RowOneAndTheFloor) {
    OpenTestScreen();
    Level = 1;
    Lines = 0;
    Score = 0;
    // A full row 1 is emptied and nothing moves.
    SetBoard({"#.#.#.#.#.", "#.#.#.#.#."});
    // SetBoard empties the rows above those it is given, so row 1 must be filled after it.
    for (int x = 1; x <= 10; ++x) BoardCell(x, 1) = 1;
    ClearFullRows(0);
    EXPECT_EQ(BoardRows(1, 2), (std::vector<std::string>{"..........", ".........."}));
    EXPECT_EQ(BoardRows(19, 21),
              (std::vector<std::string>{"#.#.#.#.#.", "#.#.#.#.#.", "##########"}));
    EXPECT_EQ(Lines, 1);
    // Blocks in row 1 stay there when a lower row goes, and are copied into row 2.
    SetBoard({"##########"});
    BoardCell(4, 1) = 1;
    ClearFullRows(0);
    // Removing row 20 copies each row into the one below it, down from row 1. Row 1 has no row
    // above it to copy and keeps its block, which then stands in rows 1 and 2.
    EXPECT_EQ(BoardRows(1, 3),
              (std::vector<std::string>{"...#......", "...#......", ".........."}));
    EXPECT_EQ(BoardRows(20, 21), (std::vector<std::string>{"..........", "##########"}));
    // Lines and Score are not reset between the two halves: one row from each, at level 1, makes 2
    // and 2.
    EXPECT_EQ(Lines, 2);
    EXPECT_EQ(Score, 2);
}

}  // namespace
