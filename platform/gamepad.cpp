#include "platform/gamepad.h"

#include <iterator>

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

// The standard mapping's buttons 0..15 (16 is the system's own button).
constexpr PadInput kStandardButtons[] = {
    PadInput::A,
    PadInput::B,
    PadInput::X,
    PadInput::Y,
    PadInput::LeftShoulder,
    PadInput::RightShoulder,
    PadInput::LeftTrigger,
    PadInput::RightTrigger,
    PadInput::Back,
    PadInput::Start,
    PadInput::LeftStick,
    PadInput::RightStick,
    PadInput::DpadUp,
    PadInput::DpadDown,
    PadInput::DpadLeft,
    PadInput::DpadRight,
};

// The held direction that repeats.
bool gHeld = false;
int32_t gHeldPad = 0;
PadInput gHeldInput = PadInput::DpadLeft;
uint32_t gHold = 0;

void EndHold() {
    gHeld = false;
    ++gHold;
}

bool Accepted(char c) {
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

PadKey MapPadInput(PadInput input) {
    const auto i = static_cast<size_t>(input);
    return i < PadInputCount ? kKeys[i] : PadKey{};
}

bool PadInputRepeats(PadInput input) {
    return input == PadInput::DpadLeft || input == PadInput::DpadRight ||
           input == PadInput::DpadDown || input == PadInput::DpadUp;
}

bool PadInputOfStandardButton(int32_t index, PadInput& input) {
    if (index < 0 || index >= static_cast<int32_t>(std::size(kStandardButtons))) return false;
    input = kStandardButtons[index];
    return true;
}

bool TriggerHeld(bool held, int32_t value, int32_t full) {
    return int64_t{PadTriggerParts} * value >=
           int64_t{held ? PadTriggerRelease : PadTriggerPress} * full;
}

bool HoldPadInput(int32_t pad, PadInput input) {
    if (!PadInputRepeats(input)) return false;
    // The last direction pressed repeats, as the last key pressed does.
    EndHold();
    gHeld = true;
    gHeldPad = pad;
    gHeldInput = input;
    return true;
}

bool ReleasePadInput(int32_t pad, PadInput input) {
    if (!gHeld || gHeldPad != pad || gHeldInput != input) return false;
    EndHold();
    return true;
}

bool ReleasePad(int32_t pad) {
    if (!gHeld || gHeldPad != pad) return false;
    EndHold();
    return true;
}

bool HeldPadInput(PadInput& input, uint32_t& hold) {
    input = gHeldInput;
    hold = gHold;
    return gHeld;
}

std::string NameForEntry(const char* name) {
    std::string out;
    for (const char* p = name; p && *p && out.size() < kNameLength; ++p) {
        if (Accepted(*p)) out += *p;
    }
    return out;
}

ReplayCommand ReplayCommandOfPad(PadInput input) {
    switch (input) {
        case PadInput::Start:
            return ReplayCommand::Pause;
        case PadInput::DpadLeft:
            return ReplayCommand::Back;
        case PadInput::DpadRight:
            return ReplayCommand::Forward;
        case PadInput::LeftShoulder:
            return ReplayCommand::Slower;
        case PadInput::RightShoulder:
            return ReplayCommand::Faster;
        case PadInput::Back:
            return ReplayCommand::Leave;
        default:
            return ReplayCommand::None;
    }
}
