// What the keys of a modern keyboard give the PC keyboard queue.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

enum class KeyAction {
    None,               // the key gives nothing by itself (its text may)
    Push,               // ch and scan enter the queue
    PushDropText,       // the same, and the text event of this press is dropped
    ToggleFullscreen,   // Alt + Enter, F11
    Pause,              // Pause (Pause/Break): stops the program until the next key
    ToggleStrictScale,  // Scroll Lock: whole-number scaling only, or sharp scaling
};

// Keys that only change state (Shift, Ctrl, Alt, the locks): they do not end
// a pause.
bool IsModifierKey(SDL_Scancode sc);

// A key press. Characters come from text input, so only keys without a
// character, control keys and Alt or Ctrl with a letter are mapped here.
// With arrowKeys (--arrow-keys) the cursor keys type the game's digits (left
// 7, right 9, down 4, up 8) and the keypad types its digits with Num Lock off
// too.
KeyAction MapKeyDown(const SDL_Keysym& key, uint8_t& ch, uint8_t& scan, bool arrowKeys = false);

// A keypad digit pressed with Num Lock off: without --arrow-keys it types a
// cursor key, which the game does not take, and the window says why.
bool IsKeypadDigitWithoutNumLock(const SDL_Keysym& key);

// Text input (UTF-8) as characters of the PC character set; characters the
// set lacks are dropped. out must hold as many bytes as text has.
size_t MapText(const char* text, uint8_t* out);
