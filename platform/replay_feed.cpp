// The replay's keys, fed into the keyboard queue as the virtual clock reaches
// their times.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "clock.h"
#include "keyboard.h"
#include "recording.h"

namespace {

Recording gReplay;
bool gReplaying = false;
size_t gReplayNext = 0;
// Zero means no key has been late.
size_t gLateLine = 0;
int64_t gLateUs = 0;

}  // namespace

void StartReplay(Recording&& r) {
    gReplay = std::move(r);
    // A moved-from object has no promised contents; this leaves the caller's recording empty.
    r = Recording{};
    gReplaying = true;
    RewindReplay();
}

bool Replaying() { return gReplaying; }

size_t FirstLateKey(int64_t& lateUs) {
    lateUs = gLateUs;
    return gLateLine;
}

bool FeedReplay() {
    if (!gReplaying) return false;
    const int64_t now = VirtualUs();
    while (gReplayNext < gReplay.keys.size() && gReplay.keys[gReplayNext].us <= now) {
        const RecordedKey& k = gReplay.keys[gReplayNext++];
        // Only the first late key is kept: one due at 1000000 and fed at 1000250 is 250 us late.
        if (now > k.us && gLateLine == 0) {
            gLateLine = k.line;
            gLateUs = now - k.us;
        }
        PushKeystroke(k.ch, k.scan);  // a full queue drops it, as it did then
    }
    // True once every key is fed and the close time has come; without a close line it is never
    // true.
    return gReplayNext == gReplay.keys.size() && gReplay.closeUs >= 0 && gReplay.closeUs <= now;
}

int64_t NextReplayUs() {
    // INT64_MAX means there is nothing to wait for.
    if (!gReplaying) return INT64_MAX;
    if (gReplayNext < gReplay.keys.size()) return gReplay.keys[gReplayNext].us;
    return gReplay.closeUs >= 0 ? gReplay.closeUs : INT64_MAX;
}

void RewindReplay() {
    gReplayNext = 0;
    gLateLine = 0;
    gLateUs = 0;
}

const Recording& ReplayedRecording() { return gReplay; }

int64_t ReplayLastUs() {
    // A negative closeUs means no close and counts as 0. The last key is the latest, as the reader
    // enforces time order.
    int64_t last = std::max<int64_t>(gReplay.closeUs, 0);
    if (!gReplay.keys.empty()) last = std::max(last, gReplay.keys.back().us);
    return last;
}
