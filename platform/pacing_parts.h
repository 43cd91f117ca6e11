// The pacing machine's parts, for one another: the machine (pacing.cpp), the
// input it holds through idle passes (pacing_input.cpp) and the anchor of its
// tones on the host's audio clock (pacing_tones.cpp).
#pragma once

#include <cstdint>

#include "platform/idle_run.h"

constexpr int64_t kNever = INT64_MAX;
// Outside idle passes the program wakes the machine once a frame of virtual
// time.
constexpr int64_t kFrameUs = 16667;

// --- pacing_input.cpp
// Input that comes during the run is held for its time.
void HoldInputDuring(const IdleRun& run);
void EndIdleRun();
// Nothing held, as at start-up.
void ResetHeldInput();
// The virtual time the held input enters at; kNever when none is held.
int64_t HeldInputUs();
// Some held input ends the run (and so ends a pause).
bool HeldInputEndsRun();
// The held input enters once the program has reached its time.
void DeliverHeldInput();
// A key entered the queue since the last picture was shown.
bool KeyTaken();
void ForgetKeyTaken();

// --- pacing.cpp
// The virtual time of an event now: a paused program's at the pause's start.
int64_t EventVirtualUs();

// --- pacing_tones.cpp
// A picture shown earlyUs ahead of its time moves the anchor that far
// earlier; returns how far, in ticks of the audio clock.
int64_t ShiftToneAnchor(int64_t earlyUs);
// A change sounds no more than this far ahead of the wall clock: the program
// runs at most three frames ahead while the speaker sounds.
constexpr int64_t kMostEarlyUs = 3 * kFrameUs;
