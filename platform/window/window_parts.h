// The window backend's parts, one concern a file, as they call on one
// another: the process (process.cpp), the audio device (audio.cpp), the
// picture (present.cpp), the events (events.cpp) and the seam's calls
// (backend.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>

extern SDL_Window* gWindow;  // nullptr until the window opens, and if it cannot

// --- process.cpp -------------------------------------------------------------

// Runs call with standard error sent to /dev/null: libraries SDL loads print
// there themselves.
int MuteStandardError();
void RestoreStandardError(int saved);
template <typename Call>
auto Muted(Call call) {
    const int saved = MuteStandardError();
    const auto result = call();
    RestoreStandardError(saved);
    return result;
}
// SDL's event queue exists: a close the signal thread took before now is sent.
void OpenEventsToSignals();
// Pushes SDL's quit, which wakes the main thread's wait for events.
void SendClose();

// --- backend.cpp -------------------------------------------------------------

// The run ends for good: the window closes (a replay's too, which otherwise
// stays on its last screen).
[[noreturn]] void LeaveRun(int code);

// --- audio.cpp ---------------------------------------------------------------

// The device is closed (the window closes, or a pause): its thread wakes for
// nothing.
void CloseAudio();

// --- present.cpp -------------------------------------------------------------

// The window was exposed or resized: all of it is sent again.
void MarkExposed();
// Whole-number scaling only (--integer-scale, Scroll Lock).
extern bool gWholeNumbers;
// The window closes: what it showed is forgotten.
void ForgetShown();

// --- events.cpp --------------------------------------------------------------

extern bool gArrowKeys;
void ToggleFullscreen();
