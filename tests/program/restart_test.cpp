// The program run again in the same process, after ResetFourfall, as a
// replay's seek back runs it: whatever an earlier run left behind, the run
// shows the same last screen, makes the same sounds and writes the same
// table as fourfall-headless does in a process of its own. A module whose
// state ResetFourfall forgets makes these differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frame/frame.h"
#include "platform/calendar.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/session.h"
#include "support/test_support.h"

namespace {

struct Outcome {
    int code = -1;
    std::vector<uint32_t> rgb;  // the last screen
    std::string table;
    std::vector<std::string> sounds;
};

// Runs the program in this process with script in a new folder of its own,
// for at most maxMs of virtual time.
Outcome RunHere(const std::string& script, int64_t maxMs = 3600000) {
    Outcome out;
    const std::string dir = MakeTempDir();
    EXPECT_EQ(chdir(dir.c_str()), 0);
    HeadlessOptions options;
    options.maxMs = maxMs;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(script, options.script, error)) << error;
    EXPECT_TRUE(StartHeadless(options, error)) << error;
    StartSession(DaysFromCivil(2000, 1, 1), 12LL * 3600 * 1000000);
    SetHeadlessThrowOnHalt(true);
    try {
        FourfallMain();
    } catch (const HeadlessExit& e) {
        out.code = e.code;
    }
    SetHeadlessThrowOnHalt(false);
    uint32_t palette[16];
    ScreenPalette(palette);
    const uint8_t* pixels = ScreenPixels();
    for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) out.rgb.push_back(palette[pixels[i] & 15]);
    if (access("fourfall.hsc", F_OK) == 0) out.table = ReadFile(dir + "/fourfall.hsc");
    out.sounds = HeadlessSoundLog();
    return out;
}

// The same in a process of its own.
Outcome RunApart(const std::string& script) {
    Outcome out;
    const std::string dir = MakeTempDir();
    out.code = RunIn(dir, std::string(FOURFALL_HEADLESS) + " --keys " + Quote(script) +
                              " --shot end.png --sound-log sounds.txt");
    const Image shot = ReadPng(dir + "/end.png");
    EXPECT_EQ(shot.width, ScreenWidth);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) out.rgb.push_back(shot.At(x, y));
    if (access((dir + "/fourfall.hsc").c_str(), F_OK) == 0)
        out.table = ReadFile(dir + "/fourfall.hsc");
    std::string sounds = ReadFile(dir + "/sounds.txt");
    for (size_t at = 0; at < sounds.size();) {
        const size_t end = sounds.find('\n', at);
        out.sounds.push_back(sounds.substr(at, end - at));
        at = end == std::string::npos ? sounds.size() : end + 1;
    }
    return out;
}

TEST(Restart, ARunAfterResetFourfallIsAFreshRunWhateverCameBefore) {
    // A game with sound on at level 3, a name entered, the table shown.
    const std::string target =
        "s 6 6 Enter 7 7 wait:2500 Space 9 9 8 wait:1500 Space wait:4000 Esc x wait:1500 A b "
        "Enter wait:500 Esc";
    // What runs before it: each leaves other state behind.
    const char* const before[] = {
        // another game: sound, level, block style and the well, a table written
        "s 6 6 6 6 Right Right Enter 4 4 4 Space 7 Space 9 9 Space wait:9000 Esc x wait:1500 "
        "Z z Enter wait:500 Esc",
        // the menu's choices only, left mid-screen
        "Right Left Left 6 s I",
        // the whole program to its closing screen and end
        "Esc Y x",
        // the name entry left half typed
        "Enter Space wait:3000 Esc x wait:1500 Q W",
    };
    const Outcome fresh = RunApart(target);
    ASSERT_EQ(fresh.rgb.size(), static_cast<size_t>(ScreenWidth) * ScreenHeight);
    ASSERT_FALSE(fresh.table.empty());
    // Runs cut anywhere: here while each of the first game's sounds sounds,
    // where a seek back unwinds the program as it is.
    struct Before {
        std::string script;
        int64_t maxMs;
    };
    std::vector<Before> runs;
    for (const char* first : before) runs.push_back({first, 3600000});
    const Outcome game = RunApart(before[0]);
    for (const std::string& sound : game.sounds) {
        if (runs.size() >= 12) break;
        if (sound.find("off") == std::string::npos)
            runs.push_back({before[0], std::stoll(sound.substr(0, sound.find(' '))) + 1});
    }
    for (const Before& run : runs) {
        const std::string first = run.script + " (to " + std::to_string(run.maxMs) + " ms)";
        RunHere(run.script, run.maxMs);
        ResetFourfall();
        const Outcome again = RunHere(target);
        EXPECT_EQ(again.code, fresh.code) << first;
        EXPECT_TRUE(again.rgb == fresh.rgb) << "the last screen differs after: " << first;
        EXPECT_EQ(again.table, fresh.table) << first;
        EXPECT_EQ(again.sounds, fresh.sounds) << first;
        ResetFourfall();
    }
}

}  // namespace
