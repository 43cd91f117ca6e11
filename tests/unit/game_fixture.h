// Boards and scripted games for the game's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/pieces.h"
#include "game/play_game.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/random.h"
#include "state/shared_state.h"
#include "support/test_support.h"

// An empty well with its floor, then the given rows ('#' filled, '.' empty,
// column 1 first) as the lowest rows of the well, the last one row 20.
inline void SetBoard(const std::vector<std::string>& rows = {}) {
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 21; ++y) BoardCell(x, y) = y == 21 ? 1 : 0;
    }
    const int top = 21 - static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int x = 1; x <= 10; ++x) {
            BoardCell(x, top + static_cast<int>(i)) = rows[i][x - 1] == '#' ? 1 : 0;
        }
    }
}

// Rows from..to of the board in the notation of SetBoard.
inline std::vector<std::string> BoardRows(int from, int to) {
    std::vector<std::string> rows;
    for (int y = from; y <= to; ++y) {
        std::string row;
        for (int x = 1; x <= 10; ++x) row += BoardCell(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// A script of n keys that are no command ("R"): each is read in a pass of
// its own, so the token after them is read in pass n + 1.
inline std::string Passes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "R ";
    return s;
}

// A seed before a game that makes its second piece of the given kind.
inline uint32_t SeedForSecondKind(int kind) {
    for (uint32_t seed = 1;; ++seed) {
        SeedRandom(seed);
        if (Random(7) + 1 == kind) return seed;
    }
}

// Plays a game on a fresh screen with the key script; the script's times
// count from the call. Returns the runner's exit code when the game waited
// for a key after the script (125), or -1 when PlayGame returned.
inline int RunGame(const std::string& script, uint8_t sound = 0) {
    HeadlessOptions options;
    std::string error;
    options.maxMs = 1000000000000LL;
    if (!ParseKeyScript(script, options.script, error) || !StartHeadless(options, error)) {
        return -2;
    }
    SetHeadlessThrowOnHalt(true);
    OpenTestScreen();
    try {
        PlayGame(sound);
    } catch (const HeadlessExit& e) {
        return e.code;
    }
    return -1;
}

// How many pixels of the cell drawn by Bar3D(x1, y1, x2, y2, 1, true) in
// the given fill and outline differ from it: the inside in the pattern, the
// outline, and the depth edge on the right and top.
inline int CellMismatches(int x1, int y1, int x2, int y2, int pattern, int fill, int outline) {
    int bad = 0;
    for (int y = y1 - 1; y <= y2; ++y) {
        for (int x = x1; x <= x2 + 1; ++x) {
            int want;
            if ((x == x1 && y == y1 - 1) || (x == x2 + 1 && y == y2)) {
                continue;  // outside the depth edge's diagonals
            } else if (y == y1 - 1 || x == x2 + 1 || x == x1 || x == x2 || y == y1 || y == y2) {
                want = outline;
            } else {
                want = FillPatternLights(pattern, x, y) ? fill : 0;
            }
            bad += GetPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) != want;
        }
    }
    return bad;
}

// The same for well cell (column x, row y).
inline int WellCellMismatches(int x, int y, int pattern, int fill, int outline) {
    return CellMismatches(200 + 20 * x, 30 + 20 * y, 216 + 20 * x, 46 + 20 * y, pattern, fill,
                          outline);
}

// Every pixel that a Bar3D of well cell (x, y) covers is colour c.
inline bool WellCellIs(int x, int y, uint8_t c) {
    const int x1 = 200 + 20 * x, y1 = 30 + 20 * y;
    int n = CountColor(x1, y1 - 1, x1 + 17, y1 + 16, c);
    n -= GetPixel(static_cast<int16_t>(x1), static_cast<int16_t>(y1 - 1)) == c;
    n -= GetPixel(static_cast<int16_t>(x1 + 17), static_cast<int16_t>(y1 + 16)) == c;
    return n == 18 * 18 - 2;
}
