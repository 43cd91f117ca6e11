/*
 * Translates SDL's controller buttons and trigger axes into PadInput values, and supplies the help
 * text on gamepads and the login name a gamepad can type. The two mappings keep no state and
 * answer false for a control the game has no use for. The name is looked up afresh at each call;
 * OnPadPress in events.cpp asks for it when the settings hold none, and enters it one character at
 * a time.
 */
#include "platform/window/gamepad.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

// Nothing ties this text to the mappings below, so a change to what a button types must be made
// here by hand too.
const char GamepadNotes[] =
    "Gamepads, any number, plugged in or out at any time, type the game's keys\n"
    "(the digits choose the level in the menu):\n"
    "  D-pad              7 9 4 8: left, right, down, rotate\n"
    "  A                  Space: drop\n"
    "  B                  Backspace\n"
    "  X                  1: show or hide the next piece\n"
    "  Y                  6: one level up\n"
    "  shoulders          - (left), + (right): the block style\n"
    "  left trigger       L: the table (in a game: the next kind)\n"
    "  right trigger      S: sound on or off\n"
    "  Back               Esc: end a game, quit (Back again confirms)\n"
    "  Start              Enter: play, end the name\n"
    "  left stick, press  I: the help page\n"
    "  right stick, press the name kept in the settings file (by default your\n"
    "                     login name), as the name entry takes it\n"
    "A held D-pad direction repeats as a held key does. Without a keyboard the\n"
    "levels 2, 3 and 5 are reached by raising the level in a game (Y), and a\n"
    "name is made of the login name and the characters above.\n"
    "\n";

// Writes input only when it returns true; otherwise the caller's value stays as it was.
bool PadInputOfButton(SDL_GameControllerButton button, PadInput& input) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            input = PadInput::DpadLeft;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            input = PadInput::DpadRight;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            input = PadInput::DpadDown;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            input = PadInput::DpadUp;
            return true;
        case SDL_CONTROLLER_BUTTON_A:
            input = PadInput::A;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            input = PadInput::B;
            return true;
        case SDL_CONTROLLER_BUTTON_X:
            input = PadInput::X;
            return true;
        case SDL_CONTROLLER_BUTTON_Y:
            input = PadInput::Y;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            input = PadInput::LeftShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            input = PadInput::RightShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_BACK:
            input = PadInput::Back;
            return true;
        case SDL_CONTROLLER_BUTTON_START:
            input = PadInput::Start;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            input = PadInput::LeftStick;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            input = PadInput::RightStick;
            return true;
        default:
            return false;
    }
}

// SDL reports the triggers as axes, not buttons. The stick axes fall to the default, so tilting a
// stick gives no input, while pressing one arrives through PadInputOfButton.
bool PadInputOfAxis(SDL_GameControllerAxis axis, PadInput& input) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            input = PadInput::LeftTrigger;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            input = PadInput::RightTrigger;
            return true;
        default:
            return false;
    }
}

std::string GamepadName() {
    // The account of the real user id comes first. getpwuid gives null for an id without an entry,
    // and its result may be overwritten by a later call, so the pointer is not kept.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return NameForEntry(pw->pw_name);
    // The first variable that is set and not empty wins: with USER empty and LOGNAME "ann", "ann"
    // is used.
    for (const char* variable : {"USER", "LOGNAME"}) {
        if (const char* name = std::getenv(variable); name && *name) return NameForEntry(name);
    }
    // With an empty name the loop in OnPadPress enters no keystroke.
    return "";
}
