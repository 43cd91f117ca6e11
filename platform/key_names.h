// Keystrokes written as words, for key scripts and recordings: a single
// character types itself, "Enter", "Left", "F1" and the other names their
// keys, "chr:N" character N and "scan:N" a key without a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A decimal number of at most 12 digits, no sign, at most max; false
// otherwise.
bool ParseNumber(const std::string& s, int64_t max, int64_t& out);

// False when the word names no keystroke.
bool KeyFromName(const std::string& word, uint8_t& ch, uint8_t& scan);
// The word that KeyFromName reads back as this keystroke. A keystroke with a
// character is named by its character alone: its scan code is never read.
std::string KeyName(uint8_t ch, uint8_t scan);

// The keys of a modern keyboard that type no character of their own, named
// as browsers name them (KeyboardEvent.code: "Enter", "NumpadEnter",
// "ArrowLeft", "F1"): what each types on the PC, for the window (by SDL's
// scan codes) and the page alike. The control keys give their character and
// scan code, the others character 0 and their scan code. False for a key
// that is not one of them (a character key, F11, Pause, the keypad's digits).
bool FixedKeystroke(std::string_view code, uint8_t& ch, uint8_t& scan);
// The keypad with Num Lock off acts as the cursor keys ("Numpad7" Home,
// "NumpadDecimal" Del); with it on, it types its characters.
bool KeypadCursorKeystroke(std::string_view code, uint8_t& ch, uint8_t& scan);
// Every code of FixedKeystroke, then of KeypadCursorKeystroke, each list
// separated by spaces, for the page.
std::string FixedKeyCodes();
std::string KeypadCursorCodes();
