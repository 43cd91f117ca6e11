// Input that comes while a backend idles: the virtual time it enters at.
#include "platform/idle_run.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

// Checks how an idle run of fixed-length passes turns an event's time into the virtual time its
// input enters at. A run of 100 passes of 50 us from 1000 us ends at 6000; an event at 1199 falls
// between the pass ends 1150 and 1200 and is dated 1150.
TEST(IdleRun, InputIsDatedAtTheEndOfTheLastPassBeforeItsEvent) {
    struct Case {
        const char* what;
        int64_t cycles;
        int64_t eventUs;
        int64_t wantUs;
    };
    // Passes of 50 us from 1000 us.
    const Case cases[] = {
        {"in the first pass: its end", 100, 1010, 1050},
        {"at a pass's end exactly", 100, 1150, 1150},
        {"within a later pass: the end of the one before", 100, 1199, 1150},
        {"after the run: its end", 100, 9000, 6000},
        {"before the run (a paused window): the first pass", 100, 500, 1050},
        {"a run of one pass", 1, 9000, 1050},
        {"a run until a key: no end", kIdleUntilKey, 1000000, 1000000},
    };
    for (const Case& c : cases) {
        const IdleRun run = MakeIdleRun(1000, c.cycles, 50);
        EXPECT_EQ(HeldInputTime(run, c.eventUs), c.wantUs) << c.what;
    }
}

TEST(IdleRun, ACountTooLargeToEndRunsUntilAKey) {
    EXPECT_EQ(MakeIdleRun(1000, 100, 50).untilUs, 6000);
    EXPECT_EQ(MakeIdleRun(1000, kIdleUntilKey, 50).untilUs, INT64_MAX);
    // The plain sum is 9223372036854775803, four below INT64_MAX, and a run that long already
    // counts as endless.
    EXPECT_EQ(MakeIdleRun(INT64_MAX / 2, INT64_MAX / 100, 50).untilUs, INT64_MAX);
}
