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

// A loop whose every pass reads the clock once (GetTime or Randomize) and
// then polls once, and changes nothing while no key waits, hands over the
// number of such passes to come before its next change. As many of them as
// come before a key or anything else the backend has to do are charged in
// one step, as if each had run and found no key; returns how many, which the
// loop counts as passes made.
int32_t ChargeIdlePasses(int32_t passes);

// --- For the backends ------------------------------------------------------

// False when the queue already holds 15 keystrokes.
bool PushKeystroke(uint8_t ch, uint8_t scan);
// No keystroke waits and no scan code is pending.
bool KeyboardIdle();
// The program did something between two polls that neither the clock nor the
// picture shows (took a key, drew a random number, changed the speaker): the
// next poll does not follow the last one idly.
void BreakIdlePolls();
// The queue empty and no poll remembered, as at start-up (ResetServices).
void ResetKeyboard();
