// Whole games through fourfall-headless: scripts, screenshots, sound logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/test_support.h"

namespace {

// The keys that lead from the start of the program into a game: Enter in
// the main menu. After the game the menu shows the final score and waits
// for a key, where a script that is used up ends the run with 125.
const std::string kIntoGame = "Enter";

struct GameRun {
    int code;
    std::string dir;
    std::vector<std::string> sounds;
};

GameRun RunGameScript(const std::string& keys) {
    GameRun run;
    run.dir = MakeTempDir();
    run.code =
        RunIn(run.dir, std::string(FOURFALL_HEADLESS) + " --keys " + Quote(kIntoGame + " " + keys) +
                           " --sound-log sounds.txt --shot end.png");
    std::istringstream in(ReadFile(run.dir + "/sounds.txt"));
    for (std::string line; std::getline(in, line);) run.sounds.push_back(line);
    return run;
}

// The landing sounds: each "100" starts one.
int Landings(const GameRun& run) {
    int n = 0;
    for (const std::string& s : run.sounds) n += s.size() > 4 && s.substr(s.size() - 4) == " 100";
    return n;
}

// The well cells of an RGB shot that are not black, as "x,y" words.
std::string LitCells(const Image& shot) {
    std::string cells;
    for (int y = 1; y <= 20; ++y) {
        for (int x = 1; x <= 10; ++x) {
            if (shot.At(208 + 20 * x, 38 + 20 * y) != EgaRgb(0)) {
                cells += std::to_string(x) + "," + std::to_string(y) + " ";
            }
        }
    }
    return cells;
}

TEST(GameRunner, FirstPieceIsDrawnInTheFirstPassAndEscapeEndsTheGame) {
    // The shot is taken at the start of the second pass, before "7" is tested.
    const GameRun run = RunGameScript("7 shot:first.png Esc");
    EXPECT_EQ(run.code, 125);
    const Image first = ReadPng(run.dir + "/first.png");
    ASSERT_EQ(first.width, 640);
    // Kind 1 at origin (3, 1) in block style 17: blue with a light blue outline.
    EXPECT_EQ(LitCells(first), "4,1 5,1 5,2 6,2 ");
    EXPECT_EQ(first.At(288, 58), EgaRgb(1));
    EXPECT_EQ(first.At(280, 58), EgaRgb(9));
    EXPECT_EQ(first.At(212, 100), EgaRgb(7));  // the left wall
    // Escape ends the game where it stands, one column to the left.
    const Image end = ReadPng(run.dir + "/end.png");
    // The menu's final score box covers rows 4 and 5 of the well.
    EXPECT_EQ(LitCells(end).substr(0, 16), "3,1 4,1 4,2 5,2 ");
    EXPECT_EQ(LitCells(end).find(",6 "), std::string::npos);
    EXPECT_EQ(end.At(220, 100), EgaRgb(7));
    EXPECT_TRUE(run.sounds.empty());  // sound off, and no landing
}

TEST(GameRunner, GameEndsByItselfWhenTheWellIsFull) {
    // No key: the pieces stack up until a new one does not fit.
    const GameRun quiet = RunGameScript("");
    EXPECT_EQ(quiet.code, 125);
    EXPECT_TRUE(quiet.sounds.empty());
    const Image end = ReadPng(quiet.dir + "/end.png");
    ASSERT_EQ(end.width, 640);
    const std::string lit = LitCells(end);
    EXPECT_NE(lit.find(",1 "), std::string::npos) << lit;  // the top row is reached
    EXPECT_GE(std::count(lit.begin(), lit.end(), ' '), 5 * 4) << lit;
    // Delete gives character 0 and then "S": the sound is on from the second pass.
    const GameRun loud = RunGameScript("Del");
    EXPECT_EQ(loud.code, 125);
    EXPECT_GE(Landings(loud), 5);
    EXPECT_EQ(loud.sounds.size(), 4u * Landings(loud));  // no row was removed
    // The same start and script give the same game.
    EXPECT_EQ(RunGameScript("Del").sounds, loud.sounds);
}

TEST(GameRunner, LandingSoundRisesInThreeFiveMillisecondSteps) {
    const GameRun run = RunGameScript("S Space wait:500 Esc");
    EXPECT_EQ(run.code, 125);
    ASSERT_EQ(run.sounds.size(), 4u);
    long t[4];
    std::string hz[4];
    for (int i = 0; i < 4; ++i) {
        std::istringstream in(run.sounds[i]);
        in >> t[i] >> hz[i];
    }
    EXPECT_EQ(hz[0], "100");
    EXPECT_EQ(hz[1], "200");
    EXPECT_EQ(hz[2], "300");
    EXPECT_EQ(hz[3], "off");
    EXPECT_EQ(t[1] - t[0], 5);
    EXPECT_EQ(t[3] - t[0], 15);
}

TEST(GameRunner, PauseFreezesTheGameAndSwallowsTheKeyThatEndsIt) {
    // A landing sound, then a pause of a minute that Escape ends: Escape
    // would end the game, but it only ends the pause.
    const GameRun plain = RunGameScript("Del wait:500 Space wait:2500 shot:later.png Esc");
    const GameRun paused = RunGameScript(
        "Del wait:500 Space wait:500 Pause wait:60000 shot:paused.png Esc wait:2000 "
        "shot:later.png Esc");
    const GameRun atPause = RunGameScript("Del wait:500 Space wait:500 shot:paused.png Esc");
    EXPECT_EQ(plain.code, 125);
    EXPECT_EQ(paused.code, 125);
    ASSERT_EQ(Landings(plain), 1);
    EXPECT_EQ(paused.sounds, plain.sounds);
    EXPECT_EQ(ReadFile(paused.dir + "/later.png"), ReadFile(plain.dir + "/later.png"));
    EXPECT_EQ(ReadFile(paused.dir + "/end.png"), ReadFile(plain.dir + "/end.png"));
    // The program's picture stays as it is while paused: no mark of the pause.
    EXPECT_EQ(ReadFile(paused.dir + "/paused.png"), ReadFile(atPause.dir + "/paused.png"));
    for (const GameRun* run : {&plain, &paused, &atPause}) std::filesystem::remove_all(run->dir);
}

}  // namespace
