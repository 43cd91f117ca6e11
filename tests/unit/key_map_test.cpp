// What the window's keys give the keyboard queue.
#include "platform/key_map.h"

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
        {SDL_SCANCODE_F11, KMOD_NONE, KeyAction::Push, 0, 133},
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
