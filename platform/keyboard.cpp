#include "keyboard.h"

#include "backend.h"
#include "clock.h"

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

}  // namespace

bool PushKeystroke(uint8_t ch, uint8_t scan) {
    if (gCount == kQueueSize) return false;
    gQueue[(gHead + gCount) % kQueueSize] = {ch, scan};
    ++gCount;
    return true;
}

bool KeyboardIdle() { return gCount == 0 && !gScanPending; }

bool KeyPressed() {
    ChargeVirtualUs(KeyPollCost);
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
