// The pacing machine of the backends that run the program on a wall clock
// (the window and the page). It provides the seam's pacing calls
// (BackendTimePassed, BackendWaitForKey, BackendIdle, BackendSound) and asks
// its host for what only the host can do (pacing_host.h).
//
// Virtual time follows the wall clock: virtual = offset + rate x wall. The
// program runs up to a frame ahead and is woken once a frame; a picture is
// shown when the wall clock reaches its time, a key's at once. Through idle
// passes (BackendIdle) the machine sleeps until the passes end, the next
// replayed key or input comes; input that comes then is held and enters the
// queue at the end of the last idle pass before its event. A pause stops the
// virtual clock. Falling behind by more than a tenth of a second, the lag is
// forgotten rather than caught up. docs/platform.md draws the whole machine.
#pragma once

#include <cstdint>
#include <cstdio>

// --- The backend's life ------------------------------------------------------

// The picture is up (BackendOpenWindow): from now the virtual clock follows
// the wall clock, and the picture is shown.
void StartPacing();
// The picture goes (BackendCloseWindow): the clock runs free again.
void StopPacing();
bool Pacing();
// Wall microseconds that pass per virtual one, as num / den (1 / 1 unless a
// replay's viewer sets another); the virtual clock goes on from where it is.
void SetPacingRate(int64_t num, int64_t den);
// Runs the program free up to virtual time us: nothing shown, no sound, no
// wait, no input taken. At us the clock is held to the wall clock's now
// again and the picture shown.
void RunFreeTo(int64_t us);
bool RunningFree();
// The machine as at start-up, but for the rate, the timing log and the
// host's audio clock: for a program that starts anew in the same process (a
// replay's seek back).
void ResetPacing();
// A replay's end: the picture stays, paused, and the machine handles the
// host's events until a seek back unwinds the program or the run ends (it
// returns only in the page, whose stack a seek back drops).
void HoldReplayEnd();
// The virtual time at the wall clock's now.
int64_t WallVirtualUs();
// The whole milliseconds a host waits until wall time untilWallUs, rounded
// up (at most 1000 s); -1 for no limit (INT64_MAX).
int32_t WaitMs(int64_t untilWallUs);

// --- Input, from the host's events --------------------------------------------

// A keystroke enters the queue at the virtual time of the moment, or, while
// the program idles, when it reaches the held time; a recording takes it
// with the time it entered. A replay takes its keys from its recording: the
// player's are left out.
void EnqueueKeystroke(uint8_t ch, uint8_t scan);
// Input that is not a key (the window's close, the page's save) runs now,
// or at the held time while input is held, in order with the held keys. One
// that ends the run also ends a pause, so that the run can reach its time.
using HeldAction = void (*)();
void HoldOrRun(HeldAction action, bool endsRun);
// The pause: the virtual clock stands still until it ends. A key that ends
// it goes no further (the host swallows it).
void StartPause();
void EndPause();
bool Paused();
// Shows the picture now if it changed since it was last shown (or a redraw
// was asked for); a picture shown ahead of its time takes the tones not yet
// sounding with it.
void PresentIfChanged();
// The picture is shown again, changed or not (the window was exposed, the
// host's marks changed).
void RequestRedraw();
// The host's note over the picture ("Num Lock is off") shows for forUs of
// wall time; the picture is shown again without it when that is over.
void ShowNote(int64_t forUs);
bool NoteShowing();
// True while the machine waits with nothing but a key to end the wait: no
// replayed key is left to come.
bool OnlyAKeyEndsTheWait();

// --- The speaker ---------------------------------------------------------------

// The host's audio clock, in ticks: its rate, how far after its now a change
// sounds, and one of its buffers (the soonest a change can sound).
struct ToneClock {
    int64_t perSecond;
    int64_t latency;
    int64_t buffer;
};
void SetToneClock(const ToneClock& clock);
// Where on the audio clock a speaker change made at virtual time us sounds,
// given the clock's now and whether the host is quiet (silent, with no change
// to come). The tones of one sound keep their lengths from one anchor; the
// first after silence, or one that would fall in the past or more than a
// second ahead, anchors anew: a latency after now, moved by how far the
// program is ahead of the wall clock (or behind it, as far as a buffer
// allows), so that it sounds closest to its picture.
int64_t PlaceTone(int64_t us, uint16_t hz, int64_t nowTicks, bool quiet);
// The host's audio is opened anew: the next change anchors anew.
void ForgetToneAnchor();

// --- The timing log ------------------------------------------------------------

// FOURFALL_TIMING_LOG: a line for each key, speaker change and picture shown,
// with wall times, for the benchmarks; nullptr writes none.
void SetTimingLog(std::FILE* log);
std::FILE* TimingLog();
