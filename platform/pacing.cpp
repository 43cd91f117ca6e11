#include "platform/pacing.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/idle_run.h"
#include "platform/keyboard.h"
#include "platform/pacing_host.h"
#include "platform/pacing_parts.h"
#include "platform/recording.h"
#include "platform/replay_viewer.h"

namespace {

// Falling behind by more than kMaxLagUs of wall time, the lag is forgotten
// instead of caught up.
constexpr int64_t kMaxLagUs = 100000;
// The host's audio goes quiet after this much silence.
constexpr int64_t kQuietAfterUs = 1000000;

bool gPacing = false;
int64_t gOffsetUs = 0;  // virtual time = offset + rate x wall time
int64_t gRateNum = 1, gRateDen = 1;
int64_t gFreeUntilUs = INT64_MIN;  // running free up to this virtual time
uint64_t gShownVersion = ~0ull;    // ~0: show it again
int64_t gNoteUntilWallUs = 0;      // 0: no note shows
bool gOnlyKey = false;
std::FILE* gTiming = nullptr;

bool gPaused = false;
int64_t gPausedAtUs = 0;  // the virtual time at the wall clock's now when the pause began

uint16_t gSpeakerHz = 0;  // the speaker as the program left it
int64_t gSilentSinceWallUs = 0;
bool gAudioAwake = false;  // the host's audio runs and may go quiet
bool gLongWait = false;    // only a key ends the wait the machine is in

int64_t WallToVirtual(int64_t wallUs) { return gOffsetUs + wallUs * gRateNum / gRateDen; }

// The wall time at which the virtual clock reaches us, rounded up.
int64_t VirtualToWall(int64_t us) {
    if (us == kNever) return kNever;
    const int64_t d = (us - gOffsetUs) * gRateDen;
    return d >= 0 ? (d + gRateNum - 1) / gRateNum : -((-d) / gRateNum);
}

// The virtual clock goes on from virtualUs at the wall clock's now.
void HoldTo(int64_t virtualUs) { gOffsetUs = virtualUs - HostWallUs() * gRateNum / gRateDen; }

void WaitWhilePaused();

// Ends a free run whose time has come: the picture and the sound as they
// are now. A replay's viewer may run on from there (a step), or stop there
// (paused: the machine pauses until the viewer goes on or runs free again).
bool Free() {
    if (gFreeUntilUs == INT64_MIN) return false;
    if (VirtualUs() < gFreeUntilUs) return true;
    gFreeUntilUs = INT64_MIN;
    ReplayFreeRunEnded();
    if (gFreeUntilUs != INT64_MIN) return true;
    if (gTiming) {
        std::fprintf(gTiming, "free-end %lld %lld\n", static_cast<long long>(HostWallUs()),
                     static_cast<long long>(VirtualUs()));
    }
    HoldTo(VirtualUs());
    RequestRedraw();
    PresentIfChanged();
    if (ReplayHeldPaused()) {
        StartPause();
        WaitWhilePaused();
        return RunningFree();
    }
    if (gSpeakerHz && !gPaused) BackendSound(VirtualUs(), gSpeakerHz);
    return false;
}

// A wake-up no later than the free run's end.
int64_t NoLaterThanFreeEnd(int64_t wakeUs) {
    return gFreeUntilUs == INT64_MIN ? wakeUs : std::min(wakeUs, gFreeUntilUs);
}

// The tones sound only at the speed the session was played at.
bool AtOwnSpeed() { return gRateNum == gRateDen; }

// The replay's keys are over (its close is due, or it waits for a key that
// will not come): the viewer holds there; without one the run ends.
void ReplayOver() {
    if (ReplayViewerOn() && gPacing) HoldReplayEnd();
    BackendHalt(0);
}

void ExpireNote() {
    if (gNoteUntilWallUs == 0 || HostWallUs() < gNoteUntilWallUs) return;
    gNoteUntilWallUs = 0;
    RequestRedraw();
}

// A wait on the host up to virtual time us, cut short for the note's end.
bool WaitUntil(int64_t us) {
    int64_t wall = VirtualToWall(us);
    if (gNoteUntilWallUs) wall = std::min(wall, gNoteUntilWallUs);
    wall = std::min(wall, ReplayTickWallUs());
    const bool got = HostWaitForEvent(wall);
    ReplayTick();
    return got;
}

void PullTonesForward(int64_t earlyUs) {
    if (!gAudioAwake || earlyUs <= 0) return;
    HostPullTones(ShiftToneAnchor(earlyUs));
}

// The wall time, as virtual time, at which the host's audio goes quiet in
// silence; never while it sounds or is quiet already.
int64_t AudioQuietVirtualUs() {
    if (!gAudioAwake || gSpeakerHz) return kNever;
    // A stream that has not played out yet is looked at again in 10 ms.
    return std::max(WallToVirtual(gSilentSinceWallUs + kQuietAfterUs), WallVirtualUs() + 10000);
}

void QuietAudio(bool now) {
    if (!gAudioAwake || gSpeakerHz) return;
    if (!now && HostWallUs() - gSilentSinceWallUs < kQuietAfterUs) return;
    if (HostQuietAudio(gLongWait)) gAudioAwake = false;
}

void LongWait() {
    gLongWait = true;
    QuietAudio(true);
    HostLongWait();
}

// Handles the events that came, up to one that ends a pause or starts a
// free run: those after it come at the time after it.
void HandleInput() {
    bool wasPaused = gPaused;
    while (HostTakeEvent()) {
        if ((wasPaused && !gPaused) || RunningFree()) break;
        wasPaused = gPaused;
    }
    WaitWhilePaused();
}

// While paused the host waits for events with no timer but the note's end;
// the virtual clock stands still.
void WaitWhilePaused() {
    if (!gPaused) return;
    while (gPaused && !HeldInputEndsRun()) {
        PresentIfChanged();
        if (WaitUntil(kNever)) HostTakeEvent();
        ExpireNote();
    }
    gPaused = false;
    HoldTo(gPausedAtUs);
    HostPauseSound(false);
    RequestRedraw();
    if (RunningFree()) return;  // a replay's seek: its picture shows at its end
    PresentIfChanged();         // the picture as the pause found it
    if (gSpeakerHz) BackendSound(VirtualUs(), gSpeakerHz);
}

// Waits until the wall clock reaches virtual time v and shows the picture.
// A key cuts the wait short (or skips it, when one was taken since the last
// picture), so the program takes it and shows it at once; a Delay's longer
// wait is kept.
void ShowOnTime(int64_t v) {
    if (KeyTaken()) PresentIfChanged();  // before a long wait, too
    int64_t wallV = WallVirtualUs();
    while (v > wallV && !RunningFree() &&
           ((KeyboardIdle() && !KeyTaken()) || v - wallV > 2 * kFrameUs)) {
        if (WaitUntil(v)) HandleInput();
        wallV = WallVirtualUs();
    }
    PresentIfChanged();
}

// The next wake-up: a frame after from, or sooner when a replayed key or held
// input is due.
void ScheduleWake(int64_t from) {
    BackendWakeUs = NoLaterThanFreeEnd(std::min({from + kFrameUs, NextReplayUs(), HeldInputUs()}));
}

// A tenth of a second of wall time at any rate: at x16 a replay that falls
// 100 ms of its own time behind (6 ms of wall time) still catches up.
int64_t MaxLagUs() { return kMaxLagUs * gRateNum / gRateDen; }

// Returns the virtual time at the wall clock's now, the lag forgotten.
int64_t ForgetLag() {
    const int64_t wallV = WallVirtualUs(), lag = wallV - VirtualUs();
    if (lag <= MaxLagUs()) return wallV;
    gOffsetUs -= lag;
    return VirtualUs();
}

// A free run goes on: the replay's keys come, and the next wake-up is its
// end or the next key.
bool RunOnFree() {
    if (!Free()) return false;
    if (FeedReplay()) ReplayOver();
    BackendWakeUs = std::min(gFreeUntilUs, NextReplayUs());
    return true;
}

}  // namespace

void StartPacing() {
    HoldTo(VirtualUs());
    gPacing = true;
    RequestRedraw();
    PresentIfChanged();
    ScheduleWake(VirtualUs());
}

void StopPacing() {
    gPacing = false;
    BackendWakeUs = kNever;
}

bool Pacing() { return gPacing; }

void SetPacingRate(int64_t num, int64_t den) {
    const int64_t now = WallVirtualUs();
    const bool wasOwn = AtOwnSpeed();
    gRateNum = num;
    gRateDen = den;
    HoldTo(now);
    if (!gPacing || gPaused || RunningFree() || wasOwn == AtOwnSpeed()) return;
    if (!AtOwnSpeed()) {
        HostPauseSound(true);  // silent until the speed is the session's again
        HostPauseSound(false);
        gAudioAwake = false;
    } else if (gSpeakerHz) {
        ForgetToneAnchor();
        gAudioAwake = HostTone(VirtualUs(), gSpeakerHz);
    }
}

void ResetPacing() {
    if (gAudioAwake) {
        HostPauseSound(true);
        HostPauseSound(false);
    }
    gPacing = false;
    gOffsetUs = 0;
    gFreeUntilUs = INT64_MIN;
    gShownVersion = ~0ull;
    gOnlyKey = false;
    gPaused = false;
    gPausedAtUs = 0;
    gSpeakerHz = 0;
    gSilentSinceWallUs = 0;
    gAudioAwake = false;
    gLongWait = false;
    ResetHeldInput();
    ForgetToneAnchor();
    BackendWakeUs = kNever;
}

void HoldReplayEnd() {
    gFreeUntilUs = INT64_MIN;
    HoldTo(VirtualUs());
    ReplayReachedEnd();
    if (!gPaused) StartPause();
    RequestRedraw();
    // Only a seek back (which unwinds the program), leaving or closing ends it.
    for (;;) {
        PresentIfChanged();
        if (HeldInputEndsRun()) {
            AdvanceVirtualTo(HeldInputUs());
            EndIdleRun();
            DeliverHeldInput();
        }
        if (WaitUntil(kNever)) HostTakeEvent();
        ExpireNote();
    }
}

void RunFreeTo(int64_t us) {
    if (us <= VirtualUs()) return;
    gFreeUntilUs = us;
    BackendWakeUs = std::min(BackendWakeUs, us);
}

bool RunningFree() { return gFreeUntilUs != INT64_MIN && VirtualUs() < gFreeUntilUs; }

int64_t WallVirtualUs() { return WallToVirtual(HostWallUs()); }

int32_t WaitMs(int64_t untilWallUs) {
    if (untilWallUs == kNever) return -1;
    return static_cast<int32_t>(
        std::clamp<int64_t>((untilWallUs - HostWallUs() + 999) / 1000, 0, 1000000));
}

int64_t EventVirtualUs() { return gPaused ? gPausedAtUs : WallVirtualUs(); }

void StartPause() {
    if (gPaused || !gPacing) return;
    gPaused = true;
    gPausedAtUs = WallVirtualUs();
    HostPauseSound(true);
    gAudioAwake = false;
    RequestRedraw();
}

void EndPause() {
    gPaused = false;
    RequestRedraw();
}

bool Paused() { return gPaused; }

void RequestRedraw() { gShownVersion = ~0ull; }

void ShowNote(int64_t forUs) {
    gNoteUntilWallUs = HostWallUs() + forUs;
    RequestRedraw();
}

bool NoteShowing() { return gNoteUntilWallUs != 0; }

bool OnlyAKeyEndsTheWait() { return gOnlyKey; }

void SetTimingLog(std::FILE* log) { gTiming = log; }

std::FILE* TimingLog() { return gTiming; }

void PresentIfChanged() {
    ExpireNote();
    if (Free() || ScreenVersion() == gShownVersion) return;
    gShownVersion = ScreenVersion();
    if (gPacing) PullTonesForward(VirtualUs() - WallVirtualUs());
    HostShow();
    ForgetKeyTaken();
    if (gTiming) {
        std::fprintf(gTiming, "present %lld %lld\n", static_cast<long long>(HostWallUs()),
                     static_cast<long long>(VirtualUs()));
    }
}

// --- The seam's pacing calls --------------------------------------------------

void BackendTimePassed() {
    if (!gPacing) {
        BackendWakeUs = kNever;
        return;
    }
    if (RunOnFree()) return;
    DeliverHeldInput();
    HandleInput();
    if (RunOnFree()) return;
    if (FeedReplay()) ReplayOver();
    const int64_t v = VirtualUs();
    const int64_t wallV = ForgetLag();
    // While a sound plays, its tones come in one go: the program sets the
    // tones of one sound before the host waits, so none comes late for its
    // samples even on a busy machine.
    if (gSpeakerHz && v - wallV <= kMostEarlyUs) {
        ScheduleWake(v);
        return;
    }
    // The picture of a key taken shows at once; any other changed picture is
    // shown on time, after the wall clock has caught up. While the picture
    // stands still the program may run a second frame ahead before it waits:
    // nothing it does meanwhile can be seen, and a key still wakes the wait.
    if (KeyTaken()) PresentIfChanged();
    if (ScreenVersion() != gShownVersion || v - wallV > kFrameUs) ShowOnTime(v);
    QuietAudio(false);
    if (HostMustYield()) HostWaitForEvent(HostWallUs());
    ScheduleWake(v);
}

// Waits in ReadKey, with no timer but the next replayed key's time; the
// picture and the speaker stay as they are meanwhile. The clock takes the
// wall time waited before the events are handled, so a key enters the queue
// at the time it came.
void BackendWaitForKey() {
    // A replay's viewer ends the replay where it waits for a key that will
    // not come, as the headless runner does.
    auto over = [] {
        return gPacing && ReplayViewerOn() && KeyboardIdle() && NextReplayUs() == kNever;
    };
    for (;;) {
        while (Free() && KeyboardIdle()) {
            if (over()) ReplayOver();
            AdvanceVirtualTo(std::min(NextReplayUs(), gFreeUntilUs));
            if (FeedReplay()) ReplayOver();
        }
        if (!KeyboardIdle()) break;
        if (over()) ReplayOver();
        PresentIfChanged();
        LongWait();
        if (HeldInputUs() != kNever) AdvanceVirtualTo(HeldInputUs());
        DeliverHeldInput();
        while (KeyboardIdle() && !RunningFree()) {
            const int64_t next = NextReplayUs();
            gOnlyKey = next == kNever;
            const bool got = WaitUntil(std::min(next, AudioQuietVirtualUs()));
            gOnlyKey = false;
            if (gPacing) AdvanceVirtualTo(std::min(WallVirtualUs(), next));
            if (got) HandleInput();
            if (RunningFree()) break;
            if (FeedReplay()) ReplayOver();
            QuietAudio(false);
            PresentIfChanged();
        }
        gLongWait = false;
        if (!RunningFree()) break;
    }
    if (gPacing) ScheduleWake(VirtualUs());
}

// Nothing the program does until the idle passes end can be seen: the
// picture it has drawn is shown when the wall clock reaches its time, and
// the host waits until the passes are over (the next gravity step, the next
// replayed key) or input comes, which is then held for its time. The clock
// then charges the passes before BackendWakeUs at once; the program makes
// the one that reaches it, and its picture is shown at the next idle.
void BackendIdle(int64_t cycles, int64_t cycleUs) {
    if (!gPacing) return;
    const IdleRun run = MakeIdleRun(VirtualUs(), cycles, cycleUs);
    // Idle until a key, with no replayed key to come: a replay's end.
    if (run.untilUs == kNever && ReplayViewerOn() && NextReplayUs() == kNever) ReplayOver();
    if (Free()) {
        BackendWakeUs = std::min({run.untilUs, NextReplayUs(), gFreeUntilUs});
        return;
    }
    ForgetLag();
    HoldInputDuring(run);
    if (run.untilUs == kNever) LongWait();
    for (;;) {
        ExpireNote();
        // Shown up to a millisecond early, the wait's own resolution.
        bool waiting = ScreenVersion() != gShownVersion;
        if (waiting && run.fromUs - WallVirtualUs() < 1000) {
            PresentIfChanged();
            waiting = false;
        }
        const int64_t end = std::min(run.untilUs, NextReplayUs());
        gOnlyKey = !waiting && end == kNever;
        if (WaitUntil(std::min(waiting ? run.fromUs : end, AudioQuietVirtualUs()))) HandleInput();
        gOnlyKey = false;
        QuietAudio(false);
        if (HeldInputUs() != kNever || WallVirtualUs() >= end || RunningFree()) break;
    }
    EndIdleRun();
    gLongWait = false;
    // The passes up to the end are charged at once; past it the program
    // wakes the machine once a frame again.
    const int64_t after = run.untilUs == kNever ? kNever : run.untilUs + kFrameUs;
    BackendWakeUs = NoLaterThanFreeEnd(std::min({after, NextReplayUs(), HeldInputUs()}));
}

void BackendSound(int64_t us, uint16_t hz) {
    const bool free = Free();
    // A sound has ended: the picture that goes with it is shown now, on time.
    if (!free && !hz && gSpeakerHz && gPacing && !gPaused && ScreenVersion() != gShownVersion)
        ShowOnTime(us);
    if (gTiming) {
        std::fprintf(gTiming, "sound %lld %lld %u\n", static_cast<long long>(HostWallUs()),
                     static_cast<long long>(us), static_cast<unsigned>(hz));
    }
    gSpeakerHz = hz;
    if (!hz) gSilentSinceWallUs = HostWallUs();
    if (free || !gPacing || gPaused || !AtOwnSpeed()) return;
    gAudioAwake = HostTone(us, hz);
}
