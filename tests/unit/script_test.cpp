// The headless runner's key script: parsing and the timing of its tokens.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "support/test_support.h"

namespace {

std::vector<ScriptToken> Parse(const std::string& script) {
    std::vector<ScriptToken> tokens;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(script, tokens, error)) << error;
    return tokens;
}

TEST(KeyScript, TokensTypeWhatTheKeyboardGives) {
    const auto t = Parse(
        "7 a + Enter Esc Space Backspace Tab Up Down Left Right Home End PgUp PgDn "
        "Ins Del F1 F10 F11 F12 chr:0 chr:255 scan:73 wait:250 shot:x.png");
    const std::vector<std::pair<int, int>> keys = {
        {'7', 0}, {'a', 0}, {'+', 0}, {13, 0},  {27, 0}, {32, 0},  {8, 0},  {9, 0},  {0, 72},
        {0, 80},  {0, 75},  {0, 77},  {0, 71},  {0, 79}, {0, 73},  {0, 81}, {0, 82}, {0, 83},
        {0, 59},  {0, 68},  {0, 133}, {0, 134}, {0, 0},  {255, 0}, {0, 73}};
    ASSERT_EQ(t.size(), keys.size() + 2);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(t[i].kind, ScriptToken::Key) << i;
        EXPECT_EQ(t[i].ch, keys[i].first) << i;
        EXPECT_EQ(t[i].scan, keys[i].second) << i;
    }
    EXPECT_EQ(t[keys.size()].kind, ScriptToken::Wait);
    EXPECT_EQ(t[keys.size()].waitMs, 250);
    EXPECT_EQ(t[keys.size() + 1].kind, ScriptToken::Shot);
    EXPECT_EQ(t[keys.size() + 1].file, "x.png");
    EXPECT_EQ(Parse("Pause")[0].kind, ScriptToken::Pause);
}

TEST(KeyScript, BadTokensAreRefused) {
    for (const char* bad :
         {"enter", "chr:256", "chr:", "scan:x", "wait:-1", "shot:", "F13", "ab"}) {
        std::vector<ScriptToken> tokens;
        std::string error;
        EXPECT_FALSE(ParseKeyScript(bad, tokens, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

struct Runner : ::testing::Test {
    void Start(const std::string& script, int64_t maxMs = 3600000) {
        while (!KeyboardIdle()) ReadKey();
        HeadlessOptions options;
        options.script = Parse(script);
        options.maxMs = (VirtualUs() / 1000) + maxMs;
        std::string error;
        ASSERT_TRUE(StartHeadless(options, error)) << error;
        start = VirtualUs();
        SetHeadlessThrowOnHalt(true);
    }
    void TearDown() override {
        HeadlessOptions none;
        std::string error;
        StartHeadless(none, error);
        SetHeadlessThrowOnHalt(false);
    }
    int64_t Elapsed() const { return VirtualUs() - start; }
    int HaltCode(void (*f)()) {
        try {
            f();
        } catch (const HeadlessExit& e) {
            return e.code;
        }
        return -1;
    }
    int64_t start = 0;
};

TEST_F(Runner, WaitsCountFromTheTimeTheTokenBeforeTookEffect) {
    Start("wait:100 a wait:50 b c");
    EXPECT_EQ(ReadKey(), 'a');  // the program waits: time passes up to the key
    EXPECT_EQ(Elapsed(), 100000);
    ChargeVirtualUs(30000);
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_EQ(Elapsed(), 150000);  // 50 ms after a took effect, not after it was read
    ChargeVirtualUs(80000);
    EXPECT_TRUE(KeyPressed());  // c was due at once: it enters at the next poll
    EXPECT_EQ(ReadKey(), 'c');
}

TEST_F(Runner, AKeyEntersOnlyOnceEveryEarlierKeyWasRead) {
    Start("a b Up x");
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());  // the scan code still waits, x not yet in
    EXPECT_EQ(ReadKey(), 72);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'x');
    EXPECT_FALSE(KeyPressed());
}

// Polled one by one or charged in one step, the key comes at the first poll
// that reaches its time.
TEST_F(Runner, KeysArriveAtTheirTimeWhileTheProgramPolls) {
    for (const bool step : {false, true}) {
        SCOPED_TRACE(step ? "idle step" : "every poll");
        SetIdleStep(step);
        Start("wait:10 k");
        int polls = 0;
        while (!KeyPressed()) ++polls;
        SetIdleStep(true);
        EXPECT_EQ(Elapsed(), (10000 / KeyPollCost + 1) * KeyPollCost);
        if (!step) {
            EXPECT_EQ(polls, 10000 / KeyPollCost);
        }
        EXPECT_EQ(ReadKey(), 'k');
    }
}

TEST_F(Runner, ShotsAreTakenWhenTheQueueIsEmpty) {
    const std::string dir = MakeTempDir();
    OpenTestScreen();
    Start("a shot:" + dir + "/one.png wait:5 b");
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(ReadFile(dir + "/one.png").empty());
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_EQ(ReadPng(dir + "/one.png").width, 640);
}

TEST_F(Runner, PauseStopsTheClockAndSwallowsTheKeyThatEndsIt) {
    const std::string dir = MakeTempDir();
    OpenTestScreen();
    Start("wait:100 Pause wait:5000 shot:" + dir + "/paused.png a wait:20 b Pause");
    EXPECT_EQ(ReadKey(), 'b');     // a ended the pause and never entered the queue
    EXPECT_EQ(Elapsed(), 120000);  // the five seconds paused passed no time
    EXPECT_EQ(ReadPng(dir + "/paused.png").width, 640);  // shots are taken while paused
    // A script that ends in a pause ends the run, as one used up in ReadKey.
    EXPECT_EQ(HaltCode([] {
                  for (;;) KeyPressed();
              }),
              125);
    std::filesystem::remove_all(dir);
}

TEST_F(Runner, EndsWith125WhenTheScriptIsUsedUpInReadKey) {
    Start("a");
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(HaltCode([] { ReadKey(); }), 125);
}

TEST_F(Runner, EndsWith124PastTheTimeLimit) {
    Start("wait:5000 a", 100);
    EXPECT_EQ(HaltCode([] { ReadKey(); }), 124);
    Start("", 100);
    EXPECT_EQ(HaltCode([] {
                  for (;;) KeyPressed();
              }),
              124);
}

// Ten thousand of the longest waits add up past what 64 bits hold.
TEST_F(Runner, ManyLongWaitsStillEndPastTheTimeLimit) {
    std::string script;
    for (int i = 0; i < 10000; ++i) script += "wait:999999999999 ";
    Start(script + "a");
    EXPECT_EQ(HaltCode([] { ReadKey(); }), 124);
}

}  // namespace
