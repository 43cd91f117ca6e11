// A run of idle passes, as a backend that paces the program by the wall
// clock sees it in BackendIdle (the window and the page): where it starts,
// how long a pass takes, where it ends, and the virtual time at which input
// that came during it enters the program.
#pragma once

#include <cstdint>

struct IdleRun {
    int64_t fromUs = 0;   // the virtual time the passes start at
    int64_t cycleUs = 1;  // the virtual time of one pass
    int64_t untilUs = 0;  // their end; INT64_MAX: until a key
};

// The run of cycles passes of cycleUs from fromUs; a count too large to end
// (the clock's kIdleUntilKey) runs until a key.
IdleRun MakeIdleRun(int64_t fromUs, int64_t cycles, int64_t cycleUs);

// Input whose event came at virtual time eventUs during the run is dated at
// the end of the last pass that ended before it: at least the first pass's
// end, at most the run's, so that the pass that takes it is the one its event
// fell in and no key is dated later than its event (but in the first pass).
int64_t HeldInputTime(const IdleRun& run, int64_t eventUs);
