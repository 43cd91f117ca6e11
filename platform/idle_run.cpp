/*
 * Works out where a run of idle passes ends and rounds the time of an input down to the end of a
 * pass within that run.
 */
#include "platform/idle_run.h"

#include <algorithm>

IdleRun MakeIdleRun(int64_t fromUs, int64_t cycles, int64_t cycleUs) {
    IdleRun run{fromUs, cycleUs, INT64_MAX};
    // Comparing by division avoids overflow in the product; a count too large keeps INT64_MAX.
    if (cycles < (INT64_MAX - fromUs) / cycleUs) run.untilUs = fromUs + cycles * cycleUs;
    return run;
}

int64_t HeldInputTime(const IdleRun& run, int64_t eventUs) {
    // With passes of 10 from 100, an event at 137 gives 130, and one at 104 gives 110.
    int64_t passes = std::max<int64_t>((eventUs - run.fromUs) / run.cycleUs, 1);
    if (run.untilUs != INT64_MAX)
        passes = std::min(passes, std::max<int64_t>((run.untilUs - run.fromUs) / run.cycleUs, 1));
    return run.fromUs + passes * run.cycleUs;
}
