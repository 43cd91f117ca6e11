// What a backend that runs the program on a wall clock (the window, the page)
// gives the pacing machine (pacing.h). The machine holds the program's virtual
// clock to the wall clock and decides when to wait, show and sound; these
// hooks are all it asks of the host. Only the wall-clock backends include
// this header.
#pragma once

#include <cstdint>

// --- The clocks ------------------------------------------------------------

// The wall clock in microseconds: steady, from any start.
int64_t HostWallUs();

// --- Events ----------------------------------------------------------------

// Waits until the wall clock reaches untilWallUs (INT64_MAX: no limit) or an
// event waits, and returns at once when one already does; true when one may
// wait. Takes none: HostTakeEvent does.
bool HostWaitForEvent(int64_t untilWallUs);
// Handles the next event that waits, if any, through the machine's input
// calls (EnqueueKeystroke, HoldOrRun, the pause's); false when none waited.
bool HostTakeEvent();

// --- The picture -----------------------------------------------------------

// Shows the program's picture (ScreenPixels), with the marks the host draws
// over it (Paused(), NoteShowing()). Called when it changed or a redraw was
// asked for.
void HostShow();

// --- The speaker -----------------------------------------------------------

// The speaker changed at virtual time us (hz 0: off): the host places the
// change on its audio clock with PlaceTone. False when it has no sound to
// play it with (none opened, or none could be).
bool HostTone(int64_t us, uint16_t hz);
// Moves the changes not yet sounding shiftTicks earlier on the audio clock,
// none sooner than two of its buffers from now (a picture shown ahead of
// its time takes its tones with it).
void HostPullTones(int64_t shiftTicks);
// A pause begins (on) or ends: the host's sound stops at once and its audio
// clock with it, as far as it can.
void HostPauseSound(bool on);
// The speaker is off: the host's audio may go quiet (no thread or clock runs
// for nothing) once every change has sounded; false while some still play.
// longWait: only a key ends the wait it goes quiet in, so the next tone is
// far off (the window then lets go of the audio subsystem too).
bool HostQuietAudio(bool longWait);

// --- The host's own waits --------------------------------------------------

// A wait that only a key ends (or the next replayed key) begins: what the
// host does before a long wait (the page writes its score table back).
void HostLongWait();
// True when the program has run so long without a wait that the host's own
// loop must have a turn (a page draws and takes input only between turns).
bool HostMustYield();
