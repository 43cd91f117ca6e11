// The keyboard queue.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/headless.h"
#include "support/test_support.h"

namespace {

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
    EXPECT_EQ(ReadKey(), 0);
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(PushKeystroke('k', 0));
    EXPECT_EQ(ReadKey(), 83);
    Drain();
}

TEST(Keyboard, UpCaseChangesOnlyLowerCaseLetters) {
    const struct {
        uint8_t in, out;
    } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'A', 'A'},   {'0', '0'},  {'`', '`'},
                 {'{', '{'}, {0, 0},     {27, 27},   {0x84, 0x84}, {0xA4, 0xA4}};
    for (const auto& c : cases) EXPECT_EQ(UpCase(c.in), c.out) << int(c.in);
}

// The window sleeps through a loop that only polls; anything between two
// polls that could be seen or counted keeps it awake.
TEST(Keyboard, APollIsIdleOnlyRightAfterAnotherWithNothingBetween) {
    OpenTestScreen();
    Drain();
    auto idleAfter = [](const std::function<void()>& between) {
        KeyPressed();
        const int64_t before = HeadlessIdlePolls();
        between();
        KeyPressed();
        return HeadlessIdlePolls() - before;
    };
    EXPECT_EQ(idleAfter([] {}), 1);
    EXPECT_EQ(idleAfter([] { ChargeVirtualUs(ClockReadCost); }), 0);  // a clock read
    EXPECT_EQ(idleAfter([] { Delay(1); }), 0);
    EXPECT_EQ(idleAfter([] {
                  SetColor(4);
                  Line(0, 0, 10, 10);
              }),
              0);
    PushKeystroke('k', 0);
    EXPECT_EQ(idleAfter([] {}), 0);  // a key waits
    EXPECT_EQ(ReadKey(), 'k');
}

}  // namespace
