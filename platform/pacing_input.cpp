// The pacing machine's input: while the program idles (BackendIdle) input
// is held back and enters the queue when the program reaches the end of the
// last idle pass before it came, so that it is dated no later than its event
// and a replay meets it at the same call.
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/pacing.h"
#include "platform/pacing_host.h"
#include "platform/pacing_parts.h"
#include "platform/recording.h"

namespace {

struct HeldInput {
    uint8_t ch = 0;
    uint8_t scan = 0;
    HeldAction action = nullptr;  // not a key
};
bool gIdling = false;
IdleRun gIdle;
std::vector<HeldInput> gHeld;
bool gHeldEndsRun = false;
int64_t gHeldUs = kNever;
bool gKeyTaken = false;

void EnterKeystroke(uint8_t ch, uint8_t scan) {
    RecordKey(VirtualUs(), ch, scan);
    PushKeystroke(ch, scan);
    gKeyTaken = true;
}

bool HoldingInput() { return gIdling || gHeldUs != kNever; }

void HoldInput() {
    if (gHeldUs == kNever) gHeldUs = HeldInputTime(gIdle, EventVirtualUs());
}

}  // namespace

void HoldInputDuring(const IdleRun& run) {
    gIdling = true;
    gIdle = run;
}

void EndIdleRun() { gIdling = false; }

void ResetHeldInput() {
    gIdling = false;
    gHeld.clear();
    gHeldEndsRun = false;
    gHeldUs = kNever;
    gKeyTaken = false;
}

int64_t HeldInputUs() { return gHeldUs; }

bool HeldInputEndsRun() { return gHeldEndsRun; }

void DeliverHeldInput() {
    if (gHeldUs == kNever || VirtualUs() < gHeldUs || gIdling) return;
    gHeldUs = kNever;
    gHeldEndsRun = false;
    const std::vector<HeldInput> held = std::move(gHeld);
    gHeld.clear();
    for (const HeldInput& h : held) {
        if (h.action) {
            h.action();
        } else {
            EnterKeystroke(h.ch, h.scan);
        }
    }
}

bool KeyTaken() { return gKeyTaken; }

void ForgetKeyTaken() { gKeyTaken = false; }

void EnqueueKeystroke(uint8_t ch, uint8_t scan) {
    if (Replaying()) return;
    if (std::FILE* timing = TimingLog())
        std::fprintf(timing, "key %lld\n", static_cast<long long>(HostWallUs()));
    if (HoldingInput()) {
        HoldInput();
        gHeld.push_back({ch, scan, nullptr});
        return;
    }
    EnterKeystroke(ch, scan);
}

void HoldOrRun(HeldAction action, bool endsRun) {
    if (HoldingInput()) {
        HoldInput();
        gHeld.push_back({0, 0, action});
        gHeldEndsRun = gHeldEndsRun || endsRun;
        return;
    }
    action();
}
