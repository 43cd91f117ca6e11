// The window's gamepads: any number, opened as they come and closed as they
// go. Their presses come back from HandleGamepadEvent for the backend to
// type, as it types the keyboard's keys.
#pragma once

#include <SDL.h>

#include "platform/window/gamepad.h"

struct PadPress {
    PadInput input = PadInput::A;
    PadKey key;
    bool repeat = false;  // typed again by a held D-pad direction
};

// With the window; also starts the test hook's script (FOURFALL_TEST_GAMEPAD).
void OpenGamepads();
void CloseGamepads();
// True when e was the gamepads' own; press is what it typed, if anything.
bool HandleGamepadEvent(const SDL_Event& e, PadPress& press);

// Waits up to ms milliseconds (-1: no limit) for an event, as
// SDL_WaitEventTimeout does. While a joystick is present SDL would look for
// one every millisecond; this looks every few.
bool WaitForEvent(SDL_Event& e, int ms);
