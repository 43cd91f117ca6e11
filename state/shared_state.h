// The state the program's parts share. Everything is zero at start-up.
#pragma once

#include <cstdint>

extern int32_t Score;        // the score of the game, also the calibration's counter
extern int16_t Lines;        // rows removed in the game
extern int8_t Level;         // speed level 1..9
extern int16_t BlockStyle;   // 1..25
extern uint8_t SoundOn;      // 0 off, 1 on
extern int32_t SpeedFactor;  // always a widened signed 16-bit value
extern uint8_t LastKey;      // the menu command being handled

// All of it zero again, as at start-up (a replay that goes back starts anew).
void ResetSharedState();
