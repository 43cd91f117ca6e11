#include "platform/window/gamepad.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/key_codes.h"

namespace {

// The name is typed in one go, into a keyboard queue of 15 keystrokes (the
// name entry holds 20).
constexpr size_t kNameLength = 15;

constexpr PadKey Char(char c) { return {PadKey::Key, static_cast<uint8_t>(c), 0}; }
constexpr PadKey Control(uint8_t ch, uint8_t scan) { return {PadKey::Key, ch, scan}; }

// By PadInput. The D-pad moves as the game's keys lie on the keypad, the
// face buttons drop, erase and switch, and each button types a keystroke of
// its own, so that all the keys the screens read are there.
constexpr PadKey kKeys[PadInputCount] = {
    Char('7'),                             // DpadLeft: left; level 7
    Char('9'),                             // DpadRight: right; level 9
    Char('4'),                             // DpadDown: down; level 4
    Char('8'),                             // DpadUp: rotate; level 8
    Char(' '),                             // A: drop
    Control(KeyBackspace, ScanBackspace),  // B: the name entry's erase
    Char('1'),                             // X: the preview; level 1
    Char('6'),                             // Y: a level up; level 6
    Char('-'),                             // LeftShoulder: the block style back
    Char('+'),                             // RightShoulder: the block style on
    Char('L'),                             // LeftTrigger: the table; the next kind
    Char('S'),                             // RightTrigger: sound on or off
    Control(KeyEscape, ScanEscape),        // Back: the game's end, the quit question
    Control(KeyEnter, ScanEnter),          // Start: a game, the name's end
    Char('I'),                             // LeftStick: the help page
    {PadKey::Name, 0, 0},                  // RightStick: the name
};

bool Accepted(char c) {
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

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

PadKey MapPadInput(PadInput input) {
    const auto i = static_cast<size_t>(input);
    return i < PadInputCount ? kKeys[i] : PadKey{};
}

bool PadInputRepeats(PadInput input) {
    return input == PadInput::DpadLeft || input == PadInput::DpadRight ||
           input == PadInput::DpadDown || input == PadInput::DpadUp;
}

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

std::string NameForEntry(const char* name) {
    std::string out;
    for (const char* p = name; p && *p && out.size() < kNameLength; ++p) {
        if (Accepted(*p)) out += *p;
    }
    return out;
}

std::string GamepadName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return NameForEntry(pw->pw_name);
    for (const char* variable : {"USER", "LOGNAME"}) {
        if (const char* name = std::getenv(variable); name && *name) return NameForEntry(name);
    }
    return "";
}
