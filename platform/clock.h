// The clock of an emulated period PC. Time advances only by what the
// services below and KeyPressed charge, so the program's loop counts mean the
// same on every machine.
//
// A calibration sample counts clock reads from one timer tick to the tick at
// which the hundredths have grown by 6..14. A tick (65536 / 1193182 s =
// 54.925 ms) adds 5 or 6 hundredths, so a sample spans about 1.5 ticks,
// 82.4 ms: 82.4 ms / 12 us = 6866 reads, SpeedFactor = 6866 / 2 = 3433.
// A game pass reads the clock once and polls the keyboard once: 12 + 38 =
// 50 us. Gravity at level 1 is (3433 div 2) * 9 + 3433 div 8 = 15873 passes,
// 0.79 s; at level 9 1716 + 429 = 2145 passes, 0.107 s; a held drop moves a
// row every 100 passes, 5 ms.
#pragma once

#include <cstdint>

constexpr int64_t ClockReadCost = 12;  // microseconds per GetTime or Randomize
constexpr int64_t KeyPollCost = 38;    // microseconds per KeyPressed

// The time of day at the last tick of the PC timer.
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
// Weekday 0 is Sunday.
void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday);
void Delay(uint16_t ms);
