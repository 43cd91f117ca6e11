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
// The program is about to make up to `cycles` idle passes of cycleUs each
// (ChargeIdleCycles in clock.h): passes that change nothing while no key
// comes; kIdleUntilKey when only a key ends them. The backend may let that
// time pass (the window sleeps until the wall clock gets there or input
// comes) and leaves in BackendWakeUs when it next has something to do; the
// clock then charges at once the passes that end before that.
void BackendIdle(int64_t cycles, int64_t cycleUs);
// The speaker changed at virtual time us; hz 0 is off.
void BackendSound(int64_t us, uint16_t hz);
// Ends the run.
[[noreturn]] void BackendHalt(int code);
// A writer's turn at a shared file: it begins before OpenForWriting opens the
// file and ends once the file is closed again (or the open failed). Programs
// sharing a folder take turns by the file's own lock, so the window and the
// headless runner do nothing here; the page's folder is a copy of the
// browser's store, which its other tabs share, so it takes the store's lock
// and reads the folder again at the start and writes it back at the end.
void BackendWriterTurnBegins();
void BackendWriterTurnEnds();
