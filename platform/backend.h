// The seam between the platform's services and the backend that shows them:
// the window (SDL) or the scripted headless runner. Exactly one backend is
// linked into each executable and provides these functions; the services call
// them. What a backend uses of the services is in the services' own headers
// (clock.h, keyboard.h, graphics.h, console.h), under "For the backends".
#pragma once

#include <cstdint>

#include "counted_string.h"

// Makes the display usable; false, with a one-line reason, when none opens.
bool BackendOpenDisplay(CountedString& why);
// The graphics mode opens (the window appears) and closes.
void BackendOpenWindow();
void BackendCloseWindow();
// Called when the virtual clock has reached BackendWakeUs.
void BackendTimePassed();
// ReadKey found the queue empty: put a keystroke in it or end the run.
void BackendWaitForKey();
// KeyPressed found the queue empty right after another poll, with no clock
// read, wait or drawing between: the program is in a loop that only polls.
// Called after the poll's charge. The backend may wait for input and then
// advance the clock by a whole number of polls (KeyPollCost each) for the
// time waited, the poll returning at the end of the last; or do nothing.
void BackendIdlePoll();
// The speaker changed at virtual time us; hz 0 is off.
void BackendSound(int64_t us, uint16_t hz);
// Ends the run.
[[noreturn]] void BackendHalt(int code);
