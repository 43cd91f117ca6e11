// The game loop, played in-process with key scripts on the headless platform.
// The clock read of each pass (Randomize) is traced: it records the state
// the pass before left, and gives a fixed time, so that every piece after
// the second is of one known kind.
#include <gtest/gtest.h>

#include <functional>

#include "game/drawing.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "ui/boxes.h"
#include "unit/game_fixture.h"

namespace {

struct PassState {
    uint64_t version;
    int8_t pieceX, drawnX, drawnY, level;
    std::string well;   // the fill colour at the centre of every cell, row by row
    int previewPixels;  // lit pixels in the preview area
};

std::vector<PassState> gTrace;  // gTrace[k]: the state after pass k
bool gTraceWell = false;
std::function<void(size_t pass)> gBeforePass;  // may change the state before a pass

constexpr uint16_t kSecond = 7, kHundredths = 42;  // the fixed time of day

std::string WellPicture() {
    std::string s;
    for (int y = 1; y <= 20; ++y) {
        for (int x = 1; x <= 10; ++x) s += "0123456789abcdef"[GetPixel(208 + 20 * x, 38 + 20 * y)];
        s += '\n';
    }
    return s;
}

void TraceClock(uint16_t& h, uint16_t& m, uint16_t& s, uint16_t& hs) {
    gTrace.push_back({ScreenVersion(), PieceX, DrawnX, DrawnY, Level,
                      gTraceWell ? WellPicture() : "",
                      gTraceWell ? 81 * 41 - CountColor(54, 348, 134, 388, 0) : 0});
    if (gBeforePass) gBeforePass(gTrace.size());
    h = 12;
    m = 0;
    s = kSecond;
    hs = kHundredths;
}

// The kind that every piece from the third on has.
int8_t FixedNextKind() {
    SeedRandom((12u << 24) | (kSecond << 8) | kHundredths);
    return static_cast<int8_t>(Random(7) + 1);
}

class GameLoop : public ::testing::Test {
   protected:
    void SetUp() override {
        SpeedFactor = 1000;
        Level = 1;
        BlockStyle = 17;
        gTrace.clear();
        gTraceWell = false;
        gBeforePass = nullptr;
        SeedRandom(SeedForSecondKind(3));
    }
    void TearDown() override {
        SetTimeSource(nullptr);
        gBeforePass = nullptr;
    }
    // Plays with the script; the game must end by itself or by Escape.
    void Play(const std::string& script, uint8_t sound = 0) {
        SetTimeSource(TraceClock);
        const uint32_t seed = SeedForSecondKind(secondKind);
        SeedRandom(seed);
        EXPECT_EQ(RunGame(script, sound), -1) << "the game waited for a key";
        SetTimeSource(nullptr);
    }
    int secondKind = 3;
};

// The well as WellPicture gives it: the given top rows, then empty rows.
std::string Picture(const std::vector<std::string>& top) {
    std::string s;
    for (const std::string& r : top) s += r + "\n";
    for (size_t i = top.size(); i < 20; ++i) s += "0000000000\n";
    return s;
}

TEST_F(GameLoop, NewGameStartsCleanAndDrawsTheFirstPieceInTheFirstPass) {
    // What a game before left behind.
    SetBoard({"#.#.#.#.#.", "##########"});
    Lines = 12;
    Score = 345;
    Level = 4;
    gTraceWell = true;
    Play("Esc", 1);
    ASSERT_EQ(gTrace.size(), 1u);  // Escape ends the first pass
    for (int y = 1; y <= 20; ++y) EXPECT_EQ(BoardRows(y, y)[0], "..........") << y;
    EXPECT_EQ(Lines, 0);
    EXPECT_EQ(Score, 0);
    EXPECT_EQ(Level, 4);
    EXPECT_EQ(SoundOn, 1);
    EXPECT_EQ(gTrace[0].well, Picture({}));  // nothing drawn before the first pass
    EXPECT_EQ(WellPicture(), Picture({"0001100000", "0000110000"}));
    EXPECT_EQ(CountColor(54, 348, 134, 388, 0), 81 * 41);  // preview off
}

TEST_F(GameLoop, MoveAgainstTheLeftWallIsRefusedAndRedrawsNothing) {
    Play("7 7 7 7 R R Esc");
    ASSERT_EQ(gTrace.size(), 7u);
    EXPECT_EQ(gTrace[4].drawnX, 0);  // columns 1..3
    EXPECT_EQ(gTrace[4].pieceX, -1);
    EXPECT_EQ(gTrace[5].pieceX, 0);  // set back in pass 5
    EXPECT_EQ(gTrace[5].drawnX, 0);
    EXPECT_GT(gTrace[4].version, gTrace[3].version);
    EXPECT_EQ(gTrace[5].version, gTrace[4].version);
}

TEST_F(GameLoop, SidewaysMoveIntoBlocksLandsThePieceWhereItIsDrawn) {
    // Kind 1 dropped at columns 4..6; the O (kind 3) dropped at columns 7, 8
    // and moved left into it as soon as it stands on the floor.
    bool pushed = false;
    // cppcheck-suppress danglingLifetime ; nothing calls it after Play, and TearDown clears it
    gBeforePass = [&pushed](size_t) {
        if (!pushed && DrawnX == 6 && DrawnY == 19) pushed = PushKeystroke('7', 0);
    };
    Play("Space wait:200 9 9 9 Space wait:300 Esc");
    EXPECT_TRUE(pushed);
    EXPECT_EQ(BoardRows(19, 20), (std::vector<std::string>{"...##.##..", "....####.."}));
    // Both landings earn 1 x (20 div 2 + 2) + 5: the O's space still counts
    // when "7" lands it.
    EXPECT_EQ(Score, 17 + 17);
}

struct PointsCase {
    const char* what;
    int8_t level;
    const char* script;
    int32_t points;
};

TEST_F(GameLoop, LandingPoints) {
    const PointsCase cases[] = {
        {"level 1, gravity", 1, "wait:5000 Esc", 7},
        {"level 1, preview on", 1, "1 wait:5000 Esc", 6},
        {"level 9, gravity", 9, "wait:900 Esc", 23},
        {"level 9, space at row 1", 9, "Space wait:150 Esc", 9 * 12 + 5},
        {"level 9, space at row 1, preview on", 9, "1 Space wait:150 Esc", 9 * 11 + 5},
        // Read in pass 201, when the held drop has the piece at row 4:
        // DropRows 17 replaces 20.
        {"a second space sets the bonus anew", 1, "Space wait:10 Space wait:200 Esc",
         1 * (17 / 2 + 2) + 5},
    };
    for (const PointsCase& k : cases) {
        SetUp();
        Level = k.level;
        Play(k.script);
        EXPECT_EQ(Score, k.points) << k.what;
        EXPECT_EQ(BoardRows(19, 20), (std::vector<std::string>{"...##.....", "....##...."}))
            << k.what;
        const bool preview = std::string(k.script).rfind("1 ", 0) == 0;
        EXPECT_EQ(CountColor(54, 348, 134, 388, 0) == 81 * 41, !preview) << k.what;
    }
}

TEST_F(GameLoop, ScoreAboveLevelTimesThousandRaisesTheLevelOncePerPass) {
    gBeforePass = [](size_t pass) {
        if (pass == 3) Score = 1000;
        if (pass == 5) Score = 1001;
        if (pass == 7) Score = 5000;
    };
    Play(Passes(10) + "Esc");
    EXPECT_EQ(gTrace[3].level, 1);
    EXPECT_EQ(gTrace[4].level, 1);
    EXPECT_EQ(gTrace[5].level, 2);
    EXPECT_EQ(gTrace[6].level, 2);
    EXPECT_EQ(gTrace[7].level, 3);
    EXPECT_EQ(gTrace[8].level, 4);
    EXPECT_EQ(gTrace[10].level, 5);  // 5000 is not above 5 x 1000
    EXPECT_EQ(Level, 5);
    // The level field shows the level: drawing it again changes nothing.
    const auto field = ScreenRows(60, 70, 160, 95);
    DrawNumberBox(60, 155, 75, 4, 5);
    EXPECT_EQ(ScreenRows(60, 70, 160, 95), field);
}

TEST_F(GameLoop, KeySixRaisesTheLevelUpToNine) {
    Level = 8;
    // The second "6" is read in a pass without a move test.
    Play("R 6 R R 6 R Esc");
    EXPECT_EQ(gTrace[2].level, 9);
    EXPECT_GT(gTrace[2].version, gTrace[1].version);  // the level field
    EXPECT_EQ(gTrace[4].version, gTrace[3].version);
    EXPECT_EQ(gTrace[5].version, gTrace[4].version);  // the second "6" drew nothing
    EXPECT_EQ(Level, 9);
}

TEST_F(GameLoop, KeyLCyclesTheKindAndResetsTheRotationAfterKindSeven) {
    gTraceWell = true;
    // Kind 1 to 2 in rotation 2 keeps the rotation; on to kind 7, rotation 2;
    // kind 7 gives kind 1 in rotation 1.
    Play("8 L L L L L L R L R Esc");
    EXPECT_EQ(gTrace[3].well, Picture({"0000200000", "0000220000", "0000020000"}));
    EXPECT_EQ(gTrace[8].well, Picture({"0000700000", "0000700000", "0000700000", "0000700000"}));
    EXPECT_EQ(gTrace[10].well, Picture({"0001100000", "0000110000"}));
}

TEST_F(GameLoop, KeyOneShowsTheNextPieceOnlyBetweenTwoPresses) {
    gTraceWell = true;
    secondKind = 5;
    Play("R 1 R 1 R 1 Space wait:200 Esc");
    EXPECT_EQ(gTrace[1].previewPixels, 0);
    EXPECT_GT(gTrace[2].previewPixels, 0);
    EXPECT_EQ(gTrace[3].previewPixels, gTrace[2].previewPixels);
    EXPECT_EQ(gTrace[4].previewPixels, 0);
    // Shown again, and after the landing it shows the new next piece.
    const int8_t next = FixedNextKind();
    EXPECT_EQ(CountColor(54, 348, 134, 388, static_cast<uint8_t>(next)), 4 * 15 * 15);
}

TEST_F(GameLoop, ZeroIsAPrefixAndTheGameWaitsForTheKeyAfterIt) {
    struct Case {
        const char* script;
        size_t passes;
    } const cases[] = {{"0 wait:1000 7 Esc", 2}, {"0 0 7 Esc", 3}};
    for (const Case& k : cases) {
        SetUp();
        Play(k.script);
        EXPECT_EQ(gTrace.size(), k.passes) << k.script;
        EXPECT_EQ(DrawnX, 2) << k.script;
        EXPECT_EQ(DrawnY, 1) << k.script;
    }
}

TEST_F(GameLoop, TwoCharacterKeysAndTheSoundSwitch) {
    gTraceWell = true;
    // Delete gives 0 and then "S": the sound switches. The arrows' scan
    // codes H, P, K, M are no commands.
    Play("Del Up Down Left Right Esc", 0);
    EXPECT_EQ(SoundOn, 1);
    EXPECT_EQ(DrawnX, 3);
    EXPECT_EQ(DrawnY, 1);
    ASSERT_EQ(gTrace.size(), 11u);
    for (size_t pass = 4; pass < gTrace.size(); ++pass) {
        EXPECT_EQ(gTrace[pass].version, gTrace[3].version) << pass;
    }
    SetUp();
    Play("s S s Esc", 1);
    EXPECT_EQ(SoundOn, 0);
}

TEST_F(GameLoop, GravityLimitForSpeedFactor1000) {
    const int32_t limits[] = {4625, 4125, 3625, 3125, 2625, 2125, 1625, 1125, 625};
    for (int8_t level = 1; level <= 9; ++level) {
        const int32_t limit = limits[level - 1];
        for (int32_t escapePass : {limit - 1, limit}) {
            SetUp();
            Level = level;
            Play(Passes(escapePass - 1) + "Esc");
            // The step in the pass of Escape still proposes a row lower.
            EXPECT_EQ(PieceY, escapePass == limit ? 2 : 1) << int{level} << " " << escapePass;
            EXPECT_EQ(DrawnY, 1);
        }
    }
}

TEST_F(GameLoop, GravityInEveryPassWhenTheLimitIsZeroOrLess) {
    for (int32_t factor : {1, 0, -25536}) {
        SetUp();
        SpeedFactor = factor;
        Play(Passes(5) + "Esc");
        for (size_t pass = 2; pass <= 5; ++pass) {
            EXPECT_EQ(gTrace[pass].drawnY, pass) << factor;
        }
    }
}

TEST_F(GameLoop, HeldDropMovesEveryHundredPassesAndWaitsOutTheGravityReset) {
    Play(Passes(4000) + "Space wait:200 Esc");
    std::vector<size_t> moves;
    for (size_t pass = 4001; pass < gTrace.size(); ++pass) {
        if (gTrace[pass].drawnY != gTrace[pass - 1].drawnY) moves.push_back(pass);
    }
    // Accepted in the pass after each proposal: the space in pass 4001, the
    // held drop at pass counts 4100 .. 4600, the reset at 4625, then 100
    // passes from there, until the piece reaches row 19; the last change is
    // the landing, which brings the next piece in at row 1.
    std::vector<size_t> expected = {4002};
    for (size_t p = 4101; p <= 4601; p += 100) expected.push_back(p);
    for (size_t p = 4726; expected.size() < 19; p += 100) expected.push_back(p);
    EXPECT_EQ(moves, expected);
    EXPECT_EQ(gTrace[5826].drawnY, 1);
}

TEST_F(GameLoop, HeldDropNeverActsBelowALimitOf100AndGravityWaitsForTheNextKey) {
    SpeedFactor = 100;  // 50 x 1 + 12 = 62 at level 9
    Level = 9;
    Play("4 wait:100 Esc");
    EXPECT_GT(gTrace.size(), 1900u);
    EXPECT_EQ(DrawnY, 2);
    EXPECT_EQ(PieceY, 2);
}

TEST_F(GameLoop, FlatPieceOnTheFloorLandsOnATwoRowProposal) {
    // Kind 7 flat, dropped; once it stands on the floor in row 20, a "4" read
    // in a pass in which the held drop also acts proposes row 22.
    bool pushed = false;
    // cppcheck-suppress danglingLifetime ; nothing calls it after Play, and TearDown clears it
    gBeforePass = [&pushed](size_t pass) {
        if (!pushed && DrawnY == 20 && pass % 100 == 0) pushed = PushKeystroke('4', 0);
    };
    Play("L L L L L L Space wait:300 Esc");
    EXPECT_TRUE(pushed);
    EXPECT_EQ(BoardRows(19, 20), (std::vector<std::string>{"..........", "..####...."}));
    EXPECT_EQ(Score, 1 * (20 / 2 + 2) + 5);
}

TEST_F(GameLoop, EndsWhenANewPieceDoesNotFit) {
    SpeedFactor = 0;  // a row in every pass
    Play("");
    // Every piece lands in columns 3..6 and none completes a row.
    int landed = 0;
    for (int y = 1; y <= 20; ++y) {
        for (int x = 1; x <= 10; ++x) landed += BoardCell(x, y);
    }
    ASSERT_EQ(landed % 4, 0);
    landed /= 4;
    EXPECT_GT(landed, 4);
    EXPECT_EQ(Lines, 0);
    EXPECT_EQ(Score, 7 * landed);  // the last landing's points included
    // The total field shows them all, and the new piece is drawn over the stack.
    const auto total = ScreenRows(520, 410, 600, 430);
    DrawNumberBox(525, 595, 415, 7, static_cast<int16_t>(landed));
    EXPECT_EQ(ScreenRows(520, 410, 600, 430), total);
    PieceX = 3;
    PieceY = 1;
    EXPECT_FALSE(PieceFits(FixedNextKind(), 1));
}

}  // namespace
