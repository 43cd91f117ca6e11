// The keyboard: a queue of at most 15 keystrokes, as on the PC.
#pragma once

#include <cstdint>

// True while a character waits; takes nothing. Each call costs KeyPollCost.
bool KeyPressed();
// Waits for and takes the next character. A key without a character gives
// character 0 and then, at the next call, its scan code.
uint8_t ReadKey();
// a..z become A..Z; everything else is unchanged.
uint8_t UpCase(uint8_t ch);

// --- For the backends ------------------------------------------------------

// False when the queue already holds 15 keystrokes.
bool PushKeystroke(uint8_t ch, uint8_t scan);
// No keystroke waits and no scan code is pending.
bool KeyboardIdle();
