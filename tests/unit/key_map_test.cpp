// What the window's keys give the keyboard queue.
#include "platform/window/key_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SDL_Keysym Key(SDL_Scancode sc, SDL_Keycode sym = 0, Uint16 mod = KMOD_NONE) {
    SDL_Keysym k{};
    k.scancode = sc;
    k.sym = sym;
    k.mod = mod;
    return k;
}

TEST(KeyMap, KeysWithoutACharacterGiveTheirPcScanCodes) {
    const struct {
        SDL_Scancode sc;
        Uint16 mod;
        KeyAction action;
        int ch, scan;
    } cases[] = {
        {SDL_SCANCODE_RETURN, KMOD_NONE, KeyAction::Push, 13, 28},
        {SDL_SCANCODE_KP_ENTER, KMOD_NUM, KeyAction::Push, 13, 28},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, KeyAction::Push, 27, 1},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, KeyAction::Push, 8, 14},
        {SDL_SCANCODE_TAB, KMOD_NONE, KeyAction::Push, 9, 15},
        {SDL_SCANCODE_F1, KMOD_NONE, KeyAction::Push, 0, 59},
        {SDL_SCANCODE_F10, KMOD_NONE, KeyAction::Push, 0, 68},
        {SDL_SCANCODE_F12, KMOD_NONE, KeyAction::Push, 0, 134},
        {SDL_SCANCODE_HOME, KMOD_NONE, KeyAction::Push, 0, 71},
        {SDL_SCANCODE_UP, KMOD_NONE, KeyAction::Push, 0, 72},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, KeyAction::Push, 0, 73},
        {SDL_SCANCODE_LEFT, KMOD_NONE, KeyAction::Push, 0, 75},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, KeyAction::Push, 0, 77},
        {SDL_SCANCODE_END, KMOD_NONE, KeyAction::Push, 0, 79},
        {SDL_SCANCODE_DOWN, KMOD_NONE, KeyAction::Push, 0, 80},
        {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, KeyAction::Push, 0, 81},
        {SDL_SCANCODE_INSERT, KMOD_NONE, KeyAction::Push, 0, 82},
        {SDL_SCANCODE_DELETE, KMOD_NUM, KeyAction::Push, 0, 83},
        // The keypad: digits come as text with Num Lock on, cursor keys without it.
        {SDL_SCANCODE_KP_7, KMOD_NUM, KeyAction::None, 0, 0},
        {SDL_SCANCODE_KP_7, KMOD_NONE, KeyAction::Push, 0, 71},
        {SDL_SCANCODE_KP_8, KMOD_NONE, KeyAction::Push, 0, 72},
        {SDL_SCANCODE_KP_2, KMOD_NONE, KeyAction::Push, 0, 80},
        {SDL_SCANCODE_KP_0, KMOD_NONE, KeyAction::Push, 0, 82},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, KeyAction::Push, 0, 83},
        {SDL_SCANCODE_KP_5, KMOD_NONE, KeyAction::None, 0, 0},
        // Letters and digits come as text.
        {SDL_SCANCODE_A, KMOD_NONE, KeyAction::None, 0, 0},
        {SDL_SCANCODE_7, KMOD_SHIFT, KeyAction::None, 0, 0},
        {SDL_SCANCODE_RETURN, KMOD_LALT, KeyAction::ToggleFullscreen, 0, 0},
        {SDL_SCANCODE_F11, KMOD_NONE, KeyAction::ToggleFullscreen, 0, 0},
        {SDL_SCANCODE_F11, KMOD_LSHIFT, KeyAction::ToggleFullscreen, 0, 0},
        // The window's own keys put nothing in the queue.
        {SDL_SCANCODE_PAUSE, KMOD_NONE, KeyAction::Pause, 0, 0},
        {SDL_SCANCODE_PAUSE, KMOD_LCTRL, KeyAction::Pause, 0, 0},
        {SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, KeyAction::ToggleStrictScale, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t ch = 99, scan = 99;
        EXPECT_EQ(MapKeyDown(Key(c.sc, 0, c.mod), ch, scan), c.action) << int(c.sc);
        EXPECT_EQ(ch, c.ch) << int(c.sc);
        EXPECT_EQ(scan, c.scan) << int(c.sc);
    }
}

// --arrow-keys: the cursor keys type the game's digits and the keypad its
// digits whatever Num Lock says; every other key as without it. Without it,
// the same keys as in the table above.
TEST(KeyMap, ArrowKeysTypeTheGamesDigits) {
    const struct {
        SDL_Scancode sc;
        Uint16 mod;
        KeyAction on, off;
        int chOn, scanOn, chOff, scanOff;
    } cases[] = {
        {SDL_SCANCODE_LEFT, KMOD_NONE, KeyAction::Push, KeyAction::Push, '7', 0, 0, 75},
        {SDL_SCANCODE_RIGHT, KMOD_NUM, KeyAction::Push, KeyAction::Push, '9', 0, 0, 77},
        {SDL_SCANCODE_DOWN, KMOD_NONE, KeyAction::Push, KeyAction::Push, '4', 0, 0, 80},
        {SDL_SCANCODE_UP, KMOD_LSHIFT, KeyAction::Push, KeyAction::Push, '8', 0, 0, 72},
        // With Num Lock off the keypad's digits are typed here; any text of
        // the press is dropped, so the digit comes once.
        {SDL_SCANCODE_KP_7, KMOD_NONE, KeyAction::PushDropText, KeyAction::Push, '7', 0, 0, 71},
        {SDL_SCANCODE_KP_5, KMOD_NONE, KeyAction::PushDropText, KeyAction::None, '5', 0, 0, 0},
        {SDL_SCANCODE_KP_0, KMOD_NONE, KeyAction::PushDropText, KeyAction::Push, '0', 0, 0, 82},
        {SDL_SCANCODE_KP_9, KMOD_CAPS, KeyAction::PushDropText, KeyAction::Push, '9', 0, 0, 73},
        // With Num Lock on they come as text, as ever.
        {SDL_SCANCODE_KP_8, KMOD_NUM, KeyAction::None, KeyAction::None, 0, 0, 0, 0},
        // Neither a digit nor a cursor key: unchanged.
        {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, KeyAction::Push, KeyAction::Push, 0, 83, 0, 83},
        {SDL_SCANCODE_HOME, KMOD_NONE, KeyAction::Push, KeyAction::Push, 0, 71, 0, 71},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, KeyAction::Push, KeyAction::Push, 0, 73, 0, 73},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, KeyAction::Push, KeyAction::Push, 27, 1, 27, 1},
        {SDL_SCANCODE_8, KMOD_NONE, KeyAction::None, KeyAction::None, 0, 0, 0, 0},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, KeyAction::Pause, KeyAction::Pause, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t ch = 99, scan = 99;
        EXPECT_EQ(MapKeyDown(Key(c.sc, 0, c.mod), ch, scan, true), c.on) << int(c.sc);
        EXPECT_EQ(ch, c.chOn) << int(c.sc);
        EXPECT_EQ(scan, c.scanOn) << int(c.sc);
        EXPECT_EQ(MapKeyDown(Key(c.sc, 0, c.mod), ch, scan, false), c.off) << int(c.sc);
        EXPECT_EQ(ch, c.chOff) << int(c.sc);
        EXPECT_EQ(scan, c.scanOff) << int(c.sc);
    }
}

// The keys the window says "Num Lock is off" for: the keypad's digits with
// Num Lock off, and no other.
TEST(KeyMap, KeypadDigitsWithoutNumLock) {
    for (SDL_Scancode sc : {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_5,
                            SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9}) {
        EXPECT_TRUE(IsKeypadDigitWithoutNumLock(Key(sc))) << int(sc);
        EXPECT_TRUE(IsKeypadDigitWithoutNumLock(Key(sc, 0, KMOD_LSHIFT))) << int(sc);
        EXPECT_FALSE(IsKeypadDigitWithoutNumLock(Key(sc, 0, KMOD_NUM))) << int(sc);
    }
    for (SDL_Scancode sc : {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_PLUS,
                            SDL_SCANCODE_UP, SDL_SCANCODE_HOME, SDL_SCANCODE_8}) {
        EXPECT_FALSE(IsKeypadDigitWithoutNumLock(Key(sc))) << int(sc);
    }
}

TEST(KeyMap, CtrlAndAltWithALetter) {
    uint8_t ch, scan;
    EXPECT_EQ(MapKeyDown(Key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), ch, scan),
              KeyAction::PushDropText);
    EXPECT_EQ(ch, 1);
    // A layout that has Z where the Y key is: Ctrl follows the letter.
    EXPECT_EQ(MapKeyDown(Key(SDL_SCANCODE_Y, SDLK_z, KMOD_RCTRL), ch, scan),
              KeyAction::PushDropText);
    EXPECT_EQ(ch, 26);
    // Alt + letter gives the scan code of the key's place.
    EXPECT_EQ(MapKeyDown(Key(SDL_SCANCODE_Q, SDLK_a, KMOD_LALT), ch, scan),
              KeyAction::PushDropText);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(scan, 16);
    MapKeyDown(Key(SDL_SCANCODE_M, SDLK_m, KMOD_LALT), ch, scan);
    EXPECT_EQ(scan, 50);
    // AltGr types characters: left to the text.
    EXPECT_EQ(MapKeyDown(Key(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), ch, scan), KeyAction::None);
}

TEST(KeyMap, TextBecomesThePcCharacterSet) {
    uint8_t out[32];
    const size_t n = MapText("a7+ é\xC3\xBC\xE2\x82\xAC\xC5\xA1Z", out);  // a 7 + space é ü € š Z
    ASSERT_EQ(n, 7u);  // the euro sign and š are not in the set
    EXPECT_EQ(std::vector<uint8_t>(out, out + n),
              (std::vector<uint8_t>{'a', '7', '+', ' ', 130, 129, 'Z'}));
}

}  // namespace
