// The replay's viewer, shared by the backends that run the program on a wall
// clock (the window, the page): its controls (pause, step, seek, speed, the
// end, leave), its state and its status. A replay never takes the player's
// keys as game keys, so the keys and the gamepad drive the viewer instead;
// the backends map their events to its commands and show its status.
//
// Every position is exact: the picture at position T ms is the one the
// program shows when its virtual clock first passes T ms (as
// fourfall-headless --replay FILE --max-ms T --shot writes it). Forward the
// viewer runs the program free from where it is (RunFreeTo); back it starts
// the program anew in the same process (the host unwinds it, the main resets
// every module with ResetFourfall and calls ReplayRestarted, then the program
// again) and runs free to T. docs/platform.md tells the whole of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>

enum class ReplayCommand : uint8_t {
    None,
    Pause,    // pause, or go on
    Step,     // while paused: on to the next change of the picture
    Forward,  // 10 s on
    Back,     // 10 s back
    Home,     // to 0 ms
    End,      // to the end
    Faster,   // twice the speed, up to x16
    Slower,   // half the speed, down to x1/4
    Leave,    // the replay ends: the window closes, the page plays
};

// The keystroke a key would give the game (the PC's character and scan
// code, with no arrow-key choice applied) as a command: Space, "." (Delete
// on the keypad gives it too), "+", "-", Right, Left, Home, End, Esc.
ReplayCommand ReplayCommandOfKey(uint8_t ch, uint8_t scan);

// One step of the seek keys, and the speeds as powers of two.
constexpr int64_t kReplaySeekMs = 10000;
constexpr int kSlowestRateShift = -2;  // x1/4
constexpr int kFastestRateShift = 4;   // x16
// The window's overlay shows for this long after a control.
constexpr int64_t kReplayOverlayUs = 2000000;

struct ReplayStatus {
    int64_t positionMs = 0;
    int64_t lengthMs = 0;      // the end's position once reached, else the last key's time
    bool lengthKnown = false;  // the end was reached once
    int32_t rateNum = 1, rateDen = 1;
    bool paused = false;
    bool ended = false;
};

// "12:34" below an hour, "1:02:03" from an hour on.
inline void FormatReplayTime(int64_t ms, char out[24]) {
    const long long s = std::clamp<int64_t>(ms, 0, 359999999999) / 1000;
    if (s >= 3600) {
        std::snprintf(out, 24, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(out, 24, "%lld:%02lld", s / 60, s % 60);
    }
}

// "x1", "x2", "x1/4".
inline void FormatReplayRate(int32_t num, int32_t den, char out[16]) {
    if (den == 1) {
        std::snprintf(out, 16, "x%d", static_cast<int>(num));
    } else {
        std::snprintf(out, 16, "x%d/%d", static_cast<int>(num), static_cast<int>(den));
    }
}

// --- For the backends --------------------------------------------------------

// The replay is watched through the viewer from its start (the backend's
// main, once the replay's session has started).
void StartReplayViewer();
bool ReplayViewerOn();
// A control from the host's keys, gamepads or page.
void ReplayControl(ReplayCommand command);
// An absolute seek (the page's timeline), to ms.
void SeekReplayTo(int64_t ms);
// Lost focus, a hidden page: the replay pauses (only a Pause control ends it).
void PauseReplay();
ReplayStatus CurrentReplayStatus();
// The window's overlay shows: paused, ended, or a control within 2 s.
bool ReplayOverlayShowing();
// The program was unwound for a seek back and every module reset
// (ResetFourfall, RestartReplaySession): before the program runs again, the
// viewer sets the free run to where the seek goes.
void ReplayRestarted();

// What each host gives the viewer (plain functions: in the page a call
// through a pointer may not wait).
// Unwinds the program to the main, which resets it and calls ReplayRestarted
// and the program again (the window throws; the page drops the stack it
// saved and calls its entry again). Returns in the page only.
void HostRestartProgram();
// The replay is over by the viewer's choice: the window closes, the page
// goes back to the player's own game.
void HostLeaveReplay();
// The status changed (or, while playing, up to 10 times a second).
void HostReplayStatus(const ReplayStatus& status);

// --- For the pacing machine ----------------------------------------------------

// A free run reached its time: the viewer takes its position there, or sets
// the next free run (a step), or holds at the end.
void ReplayFreeRunEnded();
// Whether the program stops where the free run ended: the viewer is paused.
bool ReplayHeldPaused();
// The end is reached at the program's virtual time now.
void ReplayReachedEnd();
bool ReplayEnded();
// While playing, the wall time of the next status; INT64_MAX for none.
int64_t ReplayTickWallUs();
void ReplayTick();
