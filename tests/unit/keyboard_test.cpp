// The keyboard queue.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "support/test_support.h"

namespace {

// Pushes keystrokes into the keyboard queue, reads them back, and measures in virtual time when a
// poll counts as idle. The queue outlives a test, so those that use it drain it first. The idle
// test also installs a key script and replaces it with an empty one at its end.
void Drain() {
    while (KeyPressed()) ReadKey();
}

TEST(Keyboard, QueueHoldsFifteenKeystrokesAndDropsTheRest) {
    Drain();
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(PushKeystroke(static_cast<uint8_t>('a' + i), 0));
    EXPECT_FALSE(PushKeystroke('z', 0));
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(KeyPressed());
        EXPECT_EQ(ReadKey(), 'a' + i);
    }
    EXPECT_FALSE(KeyPressed());
}

TEST(Keyboard, KeyWithoutACharacterGivesZeroThenItsScanCode) {
    Drain();
    // Character 0 marks a key that has only a scan code; ReadKey hands it out in two calls, 0 and
    // then 72, before it goes on to 'x'.
    PushKeystroke(0, 72);
    PushKeystroke('x', 0);
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());
    EXPECT_FALSE(KeyboardIdle());
    EXPECT_EQ(ReadKey(), 72);
    EXPECT_EQ(ReadKey(), 'x');
    EXPECT_TRUE(KeyboardIdle());
    // A scan code waiting takes no place in the queue.
    PushKeystroke(0, 83);
    // Reading the 0 frees the keystroke's place while 83 is held apart, so fifteen more fit and 83
    // still comes out before the first 'k'.
    EXPECT_EQ(ReadKey(), 0);
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(PushKeystroke('k', 0));
    EXPECT_EQ(ReadKey(), 83);
    Drain();
}

// The backquote (96) and the brace (123) lie just outside 'a' to 'z' (97 to 122), so a range one
// too wide fails here.
TEST(Keyboard, UpCaseChangesOnlyLowerCaseLetters) {
    const struct {
        uint8_t in, out;
    } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'A', 'A'},   {'0', '0'},  {'`', '`'},
                 {'{', '{'}, {0, 0},     {27, 27},   {0x84, 0x84}, {0xA4, 0xA4}};
    for (const auto& c : cases) EXPECT_EQ(UpCase(c.in), c.out) << int(c.in);
}

// The window sleeps through a loop that only polls, and the clock charges
// its polls up to the next key at once; anything between two polls that could
// be seen or counted keeps it awake and polling.
TEST(Keyboard, APollIsIdleOnlyRightAfterAnotherWithNothingBetween) {
    OpenTestScreen();
    Drain();
    SetHeadlessThrowOnHalt(true);
    const struct {
        const char* what;
        std::function<void()> between;
        bool idle;
    } cases[] = {
        {"nothing", [] {}, true},
        {"a clock read", [] { ChargeVirtualUs(ClockReadCost); }, false},
        {"a delay", [] { Delay(1); }, false},
        {"drawing",
         [] {
             SetColor(4);
             Line(0, 0, 10, 10);
         },
         false},
        {"a random number", [] { Random(7); }, false},
        {"a tone", [] { Sound(440); }, false},
        {"a key taken", [] { ReadKey(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessOptions options;
        std::string error;
        ASSERT_TRUE(ParseKeyScript("wait:10 k", options.script, error));
        // An hour past the present virtual time, so that time spent in earlier cases does not use
        // up the limit.
        options.maxMs = VirtualUs() / 1000 + 3600000;
        ASSERT_TRUE(StartHeadless(options, error)) << error;
        // The script's wait of 10 ms puts its key 10000 us from here, so this is taken before
        // anything is charged.
        const int64_t keyUs = VirtualUs() + 10000;
        // Gives the ReadKey in between a key to take at once, ahead of the script's.
        if (std::string(c.what) == "a key taken") PushKeystroke('j', 0);
        ChargeVirtualUs(ClockReadCost);  // the first poll follows none
        KeyPressed();
        // Counted after the first poll, so only the second can add to it.
        const int64_t polls = HeadlessIdlePolls();
        c.between();
        const int64_t before = VirtualUs();
        KeyPressed();
        EXPECT_EQ(HeadlessIdlePolls() - polls, c.idle ? 1 : 0);
        // One idle call stands for a whole run of polls: the time it takes is a multiple of
        // KeyPollCost, and one poll more would reach the key.
        if (c.idle) {
            // It returns with the last poll before the key's time.
            EXPECT_EQ((VirtualUs() - before) % KeyPollCost, 0);
            EXPECT_LT(VirtualUs(), keyUs);
            EXPECT_GE(VirtualUs() + KeyPollCost, keyUs);
        } else {
            EXPECT_EQ(VirtualUs() - before, KeyPollCost);
        }
        NoSound();
        Drain();
    }
    // Two polls in a row are not enough: with a key in the queue the second is not idle either.
    PushKeystroke('k', 0);
    EXPECT_FALSE(KeyboardIdle());
    KeyPressed();
    const int64_t polls = HeadlessIdlePolls();
    KeyPressed();
    EXPECT_EQ(HeadlessIdlePolls(), polls);  // a key waits
    EXPECT_EQ(ReadKey(), 'k');
    HeadlessOptions none;
    std::string error;
    // Empty options take the script and its time limit away from the tests that follow.
    StartHeadless(none, error);
    SetHeadlessThrowOnHalt(false);
}

}  // namespace
