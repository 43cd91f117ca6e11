// What a gamepad's buttons type: the keystrokes of the game's keys, so that
// every screen can be played without a keyboard.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

// A button or trigger of SDL's game controller layout, by its place (A is
// the bottom face button, Y the top one).
enum class PadInput : uint8_t {
    DpadLeft,
    DpadRight,
    DpadDown,
    DpadUp,
    A,
    B,
    X,
    Y,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    Back,
    Start,
    LeftStick,
    RightStick,
};
constexpr int PadInputCount = 16;

struct PadKey {
    enum Kind : uint8_t {
        None,  // types nothing
        Key,   // types ch and scan
        Name,  // types the characters of GamepadName()
    } kind = None;
    uint8_t ch = 0, scan = 0;
};

// What a press of the input types.
PadKey MapPadInput(PadInput input);
// The D-pad repeats while held, as a held key does; the other buttons type
// once a press.
bool PadInputRepeats(PadInput input);

// SDL's buttons and triggers as inputs; false for the ones that type nothing
// (Guide, the paddles, the touchpad) and for the sticks' axes.
bool PadInputOfButton(SDL_GameControllerButton button, PadInput& input);
bool PadInputOfAxis(SDL_GameControllerAxis axis, PadInput& input);

// The name the name button types: the account's login name as the name
// entry takes it.
std::string GamepadName();
// name as the name entry takes it: its spaces, digits and letters, 15 at
// most, as many as the keyboard queue holds at once.
std::string NameForEntry(const char* name);

// The mapping, for the window's --help.
extern const char GamepadNotes[];
