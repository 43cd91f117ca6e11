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

bool KeyPressed() {
    // A loop that only polls cannot change what the program shows until a key
    // comes: after this poll's charge the backend may wait for one, charging
    // the polls it stood for, so this poll returns at the time the last of
    // them would have ended, as a key that came then finds it.
    const bool idle =
        KeyboardIdle() && VirtualUs() == gPollEndUs && ScreenVersion() == gPollVersion;
    ChargeVirtualUs(KeyPollCost);
    if (idle && KeyboardIdle()) BackendIdlePoll();
    gPollEndUs = VirtualUs();
    gPollVersion = ScreenVersion();
    return gScanPending || gCount > 0;
}

uint8_t ReadKey() {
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
