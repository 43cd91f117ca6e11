// The pacing machine's tones: each speaker change placed on the host's audio
// clock, the tones of one sound from one anchor, so they keep their lengths.
#include <algorithm>

#include "platform/pacing.h"
#include "platform/pacing_parts.h"

namespace {

ToneClock gToneClock{1000000, 26000, 5805};
struct {
    bool anchored = false;
    int64_t ticks = 0;
    int64_t us = 0;
} gAnchor;

}  // namespace

void SetToneClock(const ToneClock& clock) { gToneClock = clock; }

int64_t PlaceTone(int64_t us, uint16_t hz, int64_t nowTicks, bool quiet) {
    const ToneClock& c = gToneClock;
    int64_t t = gAnchor.ticks + (us - gAnchor.us) * c.perSecond / 1000000;
    if (!gAnchor.anchored || (quiet && hz) || t < nowTicks || t > nowTicks + c.perSecond) {
        gAnchor.anchored = true;
        // Early or late (the program trails the wall clock while pictures
        // wait their time), as far as the stream allows: no sooner than a
        // buffer from now.
        const int64_t early = std::clamp<int64_t>(
            us - WallVirtualUs(),
            c.buffer * 1000000 / c.perSecond - c.latency * 1000000 / c.perSecond, kMostEarlyUs);
        gAnchor.ticks = nowTicks + c.latency + early * c.perSecond / 1000000;
        gAnchor.us = us;
        t = gAnchor.ticks;
    }
    return t;
}

void ForgetToneAnchor() { gAnchor.anchored = false; }

int64_t ShiftToneAnchor(int64_t earlyUs) {
    const int64_t shift = earlyUs * gToneClock.perSecond / 1000000;
    gAnchor.ticks -= shift;
    return shift;
}
