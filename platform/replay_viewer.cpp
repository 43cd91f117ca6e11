#include "platform/replay_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/key_codes.h"
#include "platform/pacing.h"
#include "platform/pacing_host.h"
#include "platform/recording.h"

namespace {

// What the program runs free for.
enum class Run : uint8_t {
    None,
    Seek,  // to gTargetMs
    Step,  // on, a millisecond at a time, until the picture changes
    End,   // until the end
};

bool gOn = false;
bool gPaused = false;  // by the viewer's Pause (the machine pauses only between runs)
bool gEnded = false;
bool gEndKnown = false;
int64_t gEndMs = 0;
int64_t gPositionMs = 0;  // where the program stands while paused or ended
Run gRun = Run::None;
int64_t gTargetMs = 0;
// A seek back: where it goes once the program has started anew.
Run gRestartRun = Run::None;
int64_t gRestartToMs = 0;
// The picture a step started from.
uint64_t gStepVersion = 0;
std::vector<uint8_t> gStepPixels;
uint32_t gStepPalette[16] = {};
int gRateShift = 0;
int64_t gNextTickWallUs = 0;
// The status is told every tenth of a second while playing.
constexpr int64_t kTickUs = 100000;

int64_t CeilMs(int64_t us) { return us <= 0 ? 0 : (us + 999) / 1000; }

// fourfall-headless ends a replay an hour past its last time: so does the
// viewer, which has nothing to show past it.
int64_t LimitMs() { return ReplayLastUs() / 1000 + 3600000; }

bool Playing() { return gOn && !gPaused && !gEnded && gRun == Run::None; }

int64_t PositionMs() {
    if (gRun != Run::None) return gTargetMs;
    if (gPaused || gEnded) return gPositionMs;
    return std::max(gPositionMs, VirtualUs() / 1000);
}

void Tell() {
    HostReplayStatus(CurrentReplayStatus());
    gNextTickWallUs = HostWallUs() + kTickUs;
}

// The program runs free to the picture at ms (from where it is, or from its
// start anew when ms lies behind it).
void RunTo(int64_t ms, Run run) {
    ms = std::clamp<int64_t>(ms, 0, LimitMs());
    if (gEndKnown && ms >= gEndMs && run == Run::Seek) run = Run::End;
    const int64_t us = run == Run::End ? LimitMs() * 1000 + 1 : ms * 1000 + 1;
    gTargetMs = run == Run::End ? (gEndKnown ? gEndMs : ms) : ms;
    if (us <= VirtualUs()) {
        gRestartRun = run;
        gRestartToMs = ms;
        gRun = Run::None;
        HostRestartProgram();
        return;
    }
    gRun = run;
    if (Paused()) EndPause();  // the machine's: the program runs meanwhile
    RunFreeTo(us);
}

bool PictureChanged() {
    if (ScreenVersion() == gStepVersion) return false;
    gStepVersion = ScreenVersion();
    uint32_t palette[16];
    ScreenPalette(palette);
    const size_t n = static_cast<size_t>(ScreenWidth) * ScreenHeight;
    return std::memcmp(palette, gStepPalette, sizeof palette) != 0 ||
           std::memcmp(ScreenPixels(), gStepPixels.data(), n) != 0;
}

void StartStep() {
    const size_t n = static_cast<size_t>(ScreenWidth) * ScreenHeight;
    gStepPixels.assign(ScreenPixels(), ScreenPixels() + n);
    ScreenPalette(gStepPalette);
    gStepVersion = ScreenVersion();
    // The milliseconds whose pictures the program has already passed show
    // the same picture as this one.
    gTargetMs = std::max(gPositionMs + 1, CeilMs(VirtualUs()));
    gRun = Run::Step;
    if (Paused()) EndPause();
    RunFreeTo(gTargetMs * 1000 + 1);
}

void SetRate(int shift) {
    gRateShift = std::clamp(shift, kSlowestRateShift, kFastestRateShift);
    const ReplayStatus s = CurrentReplayStatus();
    SetPacingRate(s.rateNum, s.rateDen);
}

}  // namespace

ReplayCommand ReplayCommandOfKey(uint8_t ch, uint8_t scan) {
    switch (ch) {
        case ' ':
            return ReplayCommand::Pause;
        case '.':
            return ReplayCommand::Step;
        case '+':
            return ReplayCommand::Faster;
        case '-':
            return ReplayCommand::Slower;
        case KeyEscape:
            return ReplayCommand::Leave;
        case 0:
            break;
        default:
            return ReplayCommand::None;
    }
    switch (scan) {
        case ScanRight:
            return ReplayCommand::Forward;
        case ScanLeft:
            return ReplayCommand::Back;
        case ScanHome:
            return ReplayCommand::Home;
        case ScanEnd:
            return ReplayCommand::End;
        default:
            return ReplayCommand::None;
    }
}

void StartReplayViewer() {
    gOn = true;
    gPaused = gEnded = gEndKnown = false;
    gPositionMs = gEndMs = gTargetMs = 0;
    gRun = Run::None;
    gRateShift = 0;
}

bool ReplayViewerOn() { return gOn; }

void ReplayControl(ReplayCommand command) {
    if (!gOn || command == ReplayCommand::None) return;
    ShowNote(kReplayOverlayUs);  // the overlay shows again
    switch (command) {
        case ReplayCommand::Pause:
            if (gEnded || gRun != Run::None) break;
            if (gPaused) {
                gPaused = false;
                EndPause();
            } else {
                // It stops at the next whole millisecond, whose picture the
                // headless runner shows too.
                gPaused = true;
                RunTo(CeilMs(VirtualUs()), Run::Seek);
            }
            break;
        case ReplayCommand::Step:
            if (gPaused && !gEnded && gRun == Run::None) StartStep();
            break;
        case ReplayCommand::Forward:
            if (!gEnded) RunTo(PositionMs() + kReplaySeekMs, Run::Seek);
            break;
        case ReplayCommand::Back:
            RunTo(std::max<int64_t>(PositionMs() - kReplaySeekMs, 0), Run::Seek);
            break;
        case ReplayCommand::Home:
            RunTo(0, Run::Seek);
            break;
        case ReplayCommand::End:
            if (!gEnded) RunTo(LimitMs(), Run::End);
            break;
        case ReplayCommand::Faster:
            SetRate(gRateShift + 1);
            break;
        case ReplayCommand::Slower:
            SetRate(gRateShift - 1);
            break;
        case ReplayCommand::Leave:
            HostLeaveReplay();
            return;
        case ReplayCommand::None:
            break;
    }
    Tell();
}

void SeekReplayTo(int64_t ms) {
    if (!gOn) return;
    ShowNote(kReplayOverlayUs);
    if (gEnded && gEndKnown && ms >= gEndMs) return;
    RunTo(ms, Run::Seek);
    Tell();
}

void PauseReplay() {
    if (Playing()) ReplayControl(ReplayCommand::Pause);
}

ReplayStatus CurrentReplayStatus() {
    ReplayStatus s;
    s.positionMs = PositionMs();
    s.lengthKnown = gEndKnown;
    s.lengthMs = gEndKnown ? gEndMs : CeilMs(ReplayLastUs());
    s.rateNum = gRateShift >= 0 ? 1 << gRateShift : 1;
    s.rateDen = gRateShift < 0 ? 1 << -gRateShift : 1;
    s.paused = gPaused || gEnded;
    s.ended = gEnded;
    return s;
}

bool ReplayOverlayShowing() { return gOn && (gPaused || gEnded || NoteShowing()); }

void ReplayRestarted() {
    gEnded = false;
    ResetPacing();
    gRun = gRestartRun;
    gTargetMs = gRestartToMs;
    if (gRun == Run::Step) gRun = Run::Seek;
    RunFreeTo(gRun == Run::End ? LimitMs() * 1000 + 1 : gTargetMs * 1000 + 1);
}

void ReplayFreeRunEnded() {
    if (!gOn) return;
    switch (gRun) {
        case Run::Step:
            if (!PictureChanged() && gTargetMs < LimitMs()) {
                gTargetMs = std::max(gTargetMs + 1, CeilMs(VirtualUs()));
                RunFreeTo(gTargetMs * 1000 + 1);
                return;
            }
            if (gTargetMs >= LimitMs()) {
                HoldReplayEnd();
                return;
            }
            gPositionMs = gTargetMs;
            break;
        case Run::End:
            HoldReplayEnd();
            return;
        case Run::Seek:
            gPositionMs = gTargetMs;
            if (gTargetMs >= LimitMs()) {
                HoldReplayEnd();
                return;
            }
            break;
        case Run::None:
            return;
    }
    gRun = Run::None;
    Tell();
}

bool ReplayHeldPaused() { return gOn && (gPaused || gEnded); }

void ReplayReachedEnd() {
    gEnded = true;
    gEndKnown = true;
    gEndMs = CeilMs(VirtualUs());
    gPositionMs = gEndMs;
    gRun = Run::None;
    Tell();
}

bool ReplayEnded() { return gOn && gEnded; }

int64_t ReplayTickWallUs() { return Playing() ? gNextTickWallUs : INT64_MAX; }

void ReplayTick() {
    if (Playing() && HostWallUs() >= gNextTickWallUs) Tell();
}
