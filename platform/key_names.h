// Keystrokes written as words, for key scripts and recordings: a single
// character types itself, "Enter", "Left", "F1" and the other names their
// keys, "chr:N" character N and "scan:N" a key without a character.
#pragma once

#include <cstdint>
#include <string>

// A decimal number of at most 12 digits, no sign, at most max; false
// otherwise.
bool ParseNumber(const std::string& s, int64_t max, int64_t& out);

// False when the word names no keystroke.
bool KeyFromName(const std::string& word, uint8_t& ch, uint8_t& scan);
// The word that KeyFromName reads back as this keystroke. A keystroke with a
// character is named by its character alone: its scan code is never read.
std::string KeyName(uint8_t ch, uint8_t scan);
