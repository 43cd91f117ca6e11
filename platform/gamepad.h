// What a gamepad types, for every backend that takes gamepads (the window
// through SDL, the page through the browser's Gamepad API): its buttons as
// the keystrokes of the game's keys, so that every screen can be played
// without a keyboard, the triggers' travel, and the held D-pad's repeat.
#pragma once

#include <cstdint>
#include <string>

#include "platform/replay_viewer.h"

// A button or trigger of the common gamepad layout, by its place (A is the
// bottom face button, Y the top one).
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
        Name,  // types the backend's name for the player
    } kind = None;
    uint8_t ch = 0, scan = 0;
};

// What a press of the input types.
PadKey MapPadInput(PadInput input);
// What a press does in a replay, which takes no game keys: Start pauses
// and goes on, the D-pad's left and right seek 10 s back and on, the left
// shoulder halves the speed and the right one doubles it, Back leaves.
ReplayCommand ReplayCommandOfPad(PadInput input);
// The D-pad repeats while held, as a held key does; the other buttons type
// once a press.
bool PadInputRepeats(PadInput input);

// The browser's standard mapping: button index as an input; false for the
// ones that type nothing (the system's own button, anything past it).
bool PadInputOfStandardButton(int32_t index, PadInput& input);

// A held D-pad direction types again after this, then every interval, as a
// held key does.
constexpr int32_t PadRepeatDelayMs = 400;
constexpr int32_t PadRepeatIntervalMs = 50;
// While a gamepad is present the backend looks at it this often.
constexpr int32_t PadPollMs = 8;

// A trigger counts as pressed from half its travel (PadTriggerPress parts of
// PadTriggerParts) and as released below a quarter (PadTriggerRelease parts),
// so a trigger held near the mark does not type again and again.
constexpr int32_t PadTriggerParts = 4;
constexpr int32_t PadTriggerPress = 2;
constexpr int32_t PadTriggerRelease = 1;
// Whether a trigger at value of its full travel counts as pressed; held,
// whether it did.
bool TriggerHeld(bool held, int32_t value, int32_t full);

// The repeat: the last direction pressed, on any gamepad, repeats until it
// is released or its gamepad goes. Gamepads are told apart by the backend's
// own number for them. Each hold has a number of its own, so that a repeat
// asked for by an earlier hold is told from the current one's.
// A press of input: true when it starts a hold.
bool HoldPadInput(int32_t pad, PadInput input);
// The release of input, or every input of a gamepad that went: true when
// that ended the hold.
bool ReleasePadInput(int32_t pad, PadInput input);
bool ReleasePad(int32_t pad);
// The held input, and the number of its hold; false when none is held.
bool HeldPadInput(PadInput& input, uint32_t& hold);

// name as the name entry takes it: its spaces, digits and letters, 15 at
// most, as many as the keyboard queue holds at once (the name is typed in
// one go).
std::string NameForEntry(const char* name);
