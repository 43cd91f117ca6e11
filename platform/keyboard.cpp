#include "keyboard.h"

#include "backend.h"
#include "clock.h"
#include "graphics.h"

namespace {

// Each entry is one keystroke: its character and its scan code.
struct Keystroke {
    uint8_t ch;
    uint8_t scan;
};
constexpr int kQueueSize = 15;
Keystroke gQueue[kQueueSize];
int gHead = 0;
int gCount = 0;
bool gScanPending = false;
uint8_t gPendingScan = 0;

// Where the last poll left the clock and the picture: a poll that finds both
// as they were follows that poll with nothing between.
int64_t gPollEndUs = -1;
uint64_t gPollVersion = 0;

}  // namespace

bool PushKeystroke(uint8_t ch, uint8_t scan) {
    if (gCount == kQueueSize) return false;
    gQueue[(gHead + gCount) % kQueueSize] = {ch, scan};
    ++gCount;
    return true;
}

bool KeyboardIdle() { return gCount == 0 && !gScanPending; }

void BreakIdlePolls() { gPollEndUs = -1; }

bool KeyPressed() {
    // A loop that only polls cannot change what the program shows until a key
    // comes: after this poll's charge the polls that follow it up to the next
    // key are charged at once (the window sleeps meanwhile), and this poll
    // returns at the time the last of them would have ended.
    const bool idle =
        KeyboardIdle() && VirtualUs() == gPollEndUs && ScreenVersion() == gPollVersion;
    ChargeVirtualUs(KeyPollCost);
    if (idle && KeyboardIdle()) ChargeIdleCycles(kIdleUntilKey, KeyPollCost);
    gPollEndUs = VirtualUs();
    gPollVersion = ScreenVersion();
    return gScanPending || gCount > 0;
}

int32_t ChargeIdlePasses(int32_t passes) {
    if (!KeyboardIdle()) return 0;
    const int64_t n = ChargeIdleCycles(passes, ClockReadCost + KeyPollCost);
    if (n > 0) {
        // Each pass ended with its poll.
        gPollEndUs = VirtualUs();
        gPollVersion = ScreenVersion();
    }
    return static_cast<int32_t>(n);
}

uint8_t ReadKey() {
    BreakIdlePolls();
    if (gScanPending) {
        gScanPending = false;
        return gPendingScan;
    }
    while (gCount == 0) BackendWaitForKey();
    Keystroke k = gQueue[gHead];
    gHead = (gHead + 1) % kQueueSize;
    --gCount;
    if (k.ch == 0) {
        gScanPending = true;
        gPendingScan = k.scan;
    }
    return k.ch;
}

uint8_t UpCase(uint8_t ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 32) : ch; }

void ResetKeyboard() {
    gHead = gCount = 0;
    gScanPending = false;
    gPendingScan = 0;
    gPollEndUs = -1;
    gPollVersion = 0;
}
