// What a gamepad's buttons type, the shared repeat and triggers, and the
// window's and the page's inputs.
#include "platform/window/gamepad.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "menus/high_scores.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "support/test_support.h"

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

// The page's gamepads by the browser's standard mapping.
TEST(Gamepad, StandardButtonsAreInputs) {
    const PadInput want[] = {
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
    for (int32_t i = 0; i < 16; ++i) {
        PadInput in = PadInput::Start;
        ASSERT_TRUE(PadInputOfStandardButton(i, in)) << "button " << i;
        EXPECT_EQ(in, want[i]) << "button " << i;
    }
    // The system's own button, what lies past it, and no button at all.
    for (int32_t i : {16, 17, 100, -1}) {
        PadInput in = PadInput::Start;
        EXPECT_FALSE(PadInputOfStandardButton(i, in)) << "button " << i;
    }
}

// Pressed from half the travel, released below a quarter, whatever the
// travel's scale: SDL's axis (32767) or the browser's (1, here 1000).
TEST(Gamepad, TriggersPressAtHalfAndReleaseBelowAQuarter) {
    const struct {
        bool held;
        int32_t value, full;
        bool want;
    } cases[] = {
        {false, 0, 32767, false},    {false, 16383, 32767, false}, {false, 16384, 32767, true},
        {false, 32767, 32767, true}, {true, 16383, 32767, true},   {true, 8192, 32767, true},
        {true, 8191, 32767, false},  {true, 0, 32767, false},      {false, 499, 1000, false},
        {false, 500, 1000, true},    {true, 250, 1000, true},      {true, 249, 1000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TriggerHeld(c.held, c.value, c.full), c.want)
            << (c.held ? "held" : "not held") << " at " << c.value << " of " << c.full;
    }
}

// The last direction pressed on any gamepad repeats, until it is released or
// its gamepad goes; each hold has a number of its own.
TEST(Gamepad, TheLastDirectionPressedRepeats) {
    enum Op { Press, Release, Gone };
    const struct {
        Op op;
        int32_t pad;
        PadInput input;
        bool result;      // what the call returns
        bool held;        // a direction is held after it
        PadInput heldAs;  // which, when held
        bool newHold;     // the hold's number changed
    } steps[] = {
        {Press, 1, PadInput::A, false, false, PadInput::A, false},
        {Press, 1, PadInput::DpadLeft, true, true, PadInput::DpadLeft, true},
        {Press, 1, PadInput::A, false, true, PadInput::DpadLeft, false},  // A leaves it held
        {Release, 1, PadInput::A, false, true, PadInput::DpadLeft, false},
        {Release, 2, PadInput::DpadLeft, false, true, PadInput::DpadLeft, false},  // not its pad
        {Press, 2, PadInput::DpadUp, true, true, PadInput::DpadUp, true},  // the last pressed wins
        {Release, 1, PadInput::DpadLeft, false, true, PadInput::DpadUp, false},
        {Release, 2, PadInput::DpadUp, true, false, PadInput::DpadUp, true},
        {Press, 3, PadInput::DpadDown, true, true, PadInput::DpadDown, true},
        {Gone, 1, PadInput::A, false, true, PadInput::DpadDown, false},
        {Gone, 3, PadInput::A, true, false, PadInput::DpadDown, true},
        {Press, 3, PadInput::DpadRight, true, true, PadInput::DpadRight, true},
        {Press, 3, PadInput::DpadRight, true, true, PadInput::DpadRight, true},  // again: anew
        {Release, 3, PadInput::DpadRight, true, false, PadInput::DpadRight, true},
    };
    PadInput in;
    uint32_t hold = 0;
    HeldPadInput(in, hold);
    int n = 0;
    for (const auto& s : steps) {
        ++n;
        bool got = false;
        if (s.op == Press) got = HoldPadInput(s.pad, s.input);
        if (s.op == Release) got = ReleasePadInput(s.pad, s.input);
        if (s.op == Gone) got = ReleasePad(s.pad);
        EXPECT_EQ(got, s.result) << "step " << n;
        const uint32_t before = hold;
        EXPECT_EQ(HeldPadInput(in, hold), s.held) << "step " << n;
        if (s.held) {
            EXPECT_EQ(in, s.heldAs) << "step " << n;
        }
        EXPECT_EQ(hold != before, s.newHold) << "step " << n;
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

// The page's name button types the name of the record the last save put
// in: the file service holds it from the table's code to the turn's end.
TEST(Gamepad, ASaveNamesTheRecordItPutIn) {
    SetHeadlessThrowOnHalt(true);
    OpenTestScreen();
    while (KeyPressed()) ReadKey();
    SetStartDateTime(DaysFromCivil(1996, 3, 7), 0);
    CurrentEntry = ScoreRecord{};
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string dir = MakeTempDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const struct {
        const char* what;
        int32_t score;
        const char* keys;  // the name, Enter and the table's key
        const char* named;
    } cases[] = {
        {"a first record", 150, "Ann Lee\rq", "Ann Lee"},
        {"a second", 90, "Bo\rq", "Bo"},
        {"an empty name", 80, "\rq", ""},
        {"a better one", 900, "Cy 7\rq", "Cy 7"},
    };
    for (const auto& c : cases) {
        Score = c.score;
        for (const char* k = c.keys; *k; ++k)
            ASSERT_TRUE(PushKeystroke(static_cast<uint8_t>(*k), 0));
        try {
            HighScores(1);
        } catch (const HeadlessExit& e) {
            FAIL() << c.what << ": the program stopped with " << e.code;
        }
        const CountedString& name = TurnRecordName();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Chars), name.Length), c.named)
            << c.what;
    }
    // A turn that puts no record in (the table filled by others meanwhile)
    // names none, not the last one.
    int handle = -1;
    ASSERT_EQ(OpenForWriting(MakeCounted("fourfall.hsc"), handle), 0);
    EXPECT_EQ(TurnRecordName().Length, 0);
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_EQ(chdir(cwd), 0);
    std::filesystem::remove_all(dir);
    SetHeadlessThrowOnHalt(false);
}

}  // namespace
