// The window's side of the gamepads' mapping (platform/gamepad.h): SDL's
// buttons and axes as inputs, and the name the name button types.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/gamepad.h"

// SDL's buttons and triggers as inputs; false for the ones that type nothing
// (Guide, the paddles, the touchpad) and for the sticks' axes.
bool PadInputOfButton(SDL_GameControllerButton button, PadInput& input);
bool PadInputOfAxis(SDL_GameControllerAxis axis, PadInput& input);

// The name the name button types without one in the settings file: the
// account's login name as the name entry takes it.
std::string GamepadName();

// The mapping, for the window's --help.
extern const char GamepadNotes[];
