// What a gamepad's buttons type.
#include "platform/window/gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks a gamepad's way to the keyboard in two stages: SDL buttons and trigger axes become a
// PadInput, and MapPadInput turns that into a character with a scan code, or into a request to
// type the player's name. The list of inputs lets the tests search that mapping backwards, from a
// key a screen reads to a button that types it. A last part checks how a name is filtered and cut
// before it is typed. The tests keep no state between them.
constexpr PadInput kAllInputs[] = {
    PadInput::DpadLeft,
    PadInput::DpadRight,
    PadInput::DpadDown,
    PadInput::DpadUp,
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
};
// Stops the build when an input is added to the count but not to the list. Only the lengths are
// compared, so each input has to stand in the list once.
static_assert(std::size(kAllInputs) == PadInputCount);

// The mapping as --help, the manual and the README give it.
TEST(Gamepad, EachInputTypesItsKeystroke) {
    // Backspace, Escape and Enter carry a scan code; the other rows expect 0. The name row has
    // neither character nor scan code, because its kind alone says what to type.
    const struct {
        PadInput input;
        PadKey::Kind kind;
        int ch, scan;
    } cases[] = {
        {PadInput::DpadLeft, PadKey::Key, '7', 0},
        {PadInput::DpadRight, PadKey::Key, '9', 0},
        {PadInput::DpadDown, PadKey::Key, '4', 0},
        {PadInput::DpadUp, PadKey::Key, '8', 0},
        {PadInput::A, PadKey::Key, ' ', 0},
        {PadInput::B, PadKey::Key, 8, 14},  // Backspace
        {PadInput::X, PadKey::Key, '1', 0},
        {PadInput::Y, PadKey::Key, '6', 0},
        {PadInput::LeftShoulder, PadKey::Key, '-', 0},
        {PadInput::RightShoulder, PadKey::Key, '+', 0},
        {PadInput::LeftTrigger, PadKey::Key, 'L', 0},
        {PadInput::RightTrigger, PadKey::Key, 'S', 0},
        {PadInput::Back, PadKey::Key, 27, 1},    // Escape
        {PadInput::Start, PadKey::Key, 13, 28},  // Enter
        {PadInput::LeftStick, PadKey::Key, 'I', 0},
        {PadInput::RightStick, PadKey::Name, 0, 0},
    };
    // An input without a row would otherwise go untested, since the loop walks the rows and not
    // the inputs.
    ASSERT_EQ(std::size(cases), std::size(kAllInputs));
    for (const auto& c : cases) {
        const PadKey k = MapPadInput(c.input);
        const int i = static_cast<int>(c.input);
        EXPECT_EQ(k.kind, c.kind) << "input " << i;
        EXPECT_EQ(k.ch, c.ch) << "input " << i;
        EXPECT_EQ(k.scan, c.scan) << "input " << i;
        // Relies on the order of the enum: the four D-pad directions come first, up to DpadUp. An
        // input inserted before DpadUp would be expected to repeat as well.
        EXPECT_EQ(PadInputRepeats(c.input), i <= static_cast<int>(PadInput::DpadUp))
            << "input " << i << ": the D-pad alone repeats";
    }
}

// Every key a screen reads is typed by some button, so each screen can be
// played without a keyboard.
TEST(Gamepad, EveryScreenCanBePlayed) {
    // The numbers are control codes: 8 Backspace, 13 Enter, 27 Escape. The name entry lists no
    // letters, as those come from the one input that types the whole name.
    const struct {
        const char* screen;
        std::vector<uint8_t> keys;
    } screens[] = {
        {"game", {'7', '9', '8', '4', ' ', '6', '1', 'L', 'S', 27}},
        {"menu", {13, 27, '+', '-', '1', 'I', 'L', 'S'}},
        {"quit question (Escape confirms)", {27}},
        {"name entry", {8, 13}},
        {"help page, table, closing screen (any key)", {13}},
    };
    // The kind is compared as well as the character, so the name input never counts as a key.
    // Letters must match in case: the menu's 'L' is not found by an 'l'.
    auto typed = [](uint8_t ch) {
        for (PadInput in : kAllInputs) {
            if (MapPadInput(in).kind == PadKey::Key && MapPadInput(in).ch == ch) return true;
        }
        return false;
    };
    for (const auto& s : screens) {
        // The unary plus turns the byte into an int, so a failure prints 27 and not an unprintable
        // character.
        for (uint8_t ch : s.keys) EXPECT_TRUE(typed(ch)) << s.screen << ": no button types " << +ch;
    }
    int names = 0;
    for (PadInput in : kAllInputs) names += MapPadInput(in).kind == PadKey::Name;
    EXPECT_EQ(names, 1) << "one button types the name";
}

// Rows with mapped false expect a refusal; their input is a filler that is not compared.
TEST(Gamepad, SdlButtonsAndTriggersAreInputs) {
    const struct {
        SDL_GameControllerButton button;
        bool mapped;
        PadInput input;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, PadInput::DpadLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true, PadInput::DpadRight},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, true, PadInput::DpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, true, PadInput::DpadUp},
        {SDL_CONTROLLER_BUTTON_A, true, PadInput::A},
        {SDL_CONTROLLER_BUTTON_B, true, PadInput::B},
        {SDL_CONTROLLER_BUTTON_X, true, PadInput::X},
        {SDL_CONTROLLER_BUTTON_Y, true, PadInput::Y},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true, PadInput::LeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true, PadInput::RightShoulder},
        {SDL_CONTROLLER_BUTTON_BACK, true, PadInput::Back},
        {SDL_CONTROLLER_BUTTON_START, true, PadInput::Start},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, true, PadInput::LeftStick},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, true, PadInput::RightStick},
        // The system's own button, and the ones few gamepads have.
        {SDL_CONTROLLER_BUTTON_GUIDE, false, PadInput::A},
        {SDL_CONTROLLER_BUTTON_MISC1, false, PadInput::A},
        {SDL_CONTROLLER_BUTTON_PADDLE1, false, PadInput::A},
        {SDL_CONTROLLER_BUTTON_TOUCHPAD, false, PadInput::A},
        {SDL_CONTROLLER_BUTTON_INVALID, false, PadInput::A},
    };
    for (const auto& b : buttons) {
        // Preset to a value that the mapped rows other than Start's do not expect, so a call that
        // returns true without setting it is noticed there.
        PadInput in = PadInput::Start;
        ASSERT_EQ(PadInputOfButton(b.button, in), b.mapped) << "button " << b.button;
        if (b.mapped) {
            EXPECT_EQ(in, b.input) << "button " << b.button;
        }
    }
    // SDL reports the triggers as axes and not as buttons, so they need their own lookup. The
    // stick axes listed here must be refused.
    const struct {
        SDL_GameControllerAxis axis;
        bool mapped;
        PadInput input;
    } axes[] = {
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, true, PadInput::LeftTrigger},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true, PadInput::RightTrigger},
        {SDL_CONTROLLER_AXIS_LEFTX, false, PadInput::A},
        {SDL_CONTROLLER_AXIS_RIGHTY, false, PadInput::A},
    };
    for (const auto& a : axes) {
        PadInput in = PadInput::Start;
        ASSERT_EQ(PadInputOfAxis(a.axis, in), a.mapped) << "axis " << a.axis;
        if (a.mapped) {
            EXPECT_EQ(in, a.input) << "axis " << a.axis;
        }
    }
}

// The name entry takes spaces, digits and letters; the name is typed in one
// go into a queue of 15.
TEST(Gamepad, NameKeepsWhatTheNameEntryTakes) {
    // The limit of 15 counts the characters kept, not those read: the dotted name has 16 letters
    // and gives the first 15, where cutting before filtering would leave only the 8 letters a to
    // h. Both bytes of the é are dropped, and a null name counts as an empty one.
    const struct {
        const char* name;
        const char* typed;
    } cases[] = {
        {"root", "root"},
        {"Ann Lee", "Ann Lee"},
        {"john.doe-2_x", "johndoe2x"},
        {"jos\xc3\xa9", "jos"},  // UTF-8 é
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno"},
        {"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p", "abcdefghijklmno"},
        {"...", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameForEntry(c.name), c.typed) << (c.name ? c.name : "(none)");
    }
    // The name depends on the machine, so no fixed text can be expected. Filtering it again must
    // change nothing, which means it already has only permitted characters and fits the limit.
    const std::string own = GamepadName();
    EXPECT_EQ(NameForEntry(own.c_str()), own);
}

}  // namespace
