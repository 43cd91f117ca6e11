// The clock of an emulated period PC. Time advances only by what the
// services below and KeyPressed charge, so the program's loop counts mean the
// same on every machine.
//
// A calibration sample counts clock reads from one timer tick to the tick at
// which the hundredths have grown by 6..14. A tick (65536 / 1193182 s =
// 54.925 ms) adds 5 or 6 hundredths, nearly always in turn (5.49 a tick), so
// a sample that starts on a 5 takes that tick and the next and one that
// starts on a 6 takes one tick; as the samples follow one another they keep
// landing on 5s, and a sample spans about 1.9 ticks: measured 101.7 to 109 ms
// (T), depending on where in a tick the first sample starts.
//   SpeedFactor = T / (2 * ClockReadCost) = 104 ms / 30 us = about 3480
//   (measured 3390 to 3630; 3622 for a start at 12:00:00.00).
//   A game pass reads the clock once and polls the keyboard once: p = 15 +
//   35 = 50 us, so a held drop moves a row every 100 passes = 5 ms.
//   Gravity at level 1 is SpeedFactor * 4.625 passes (div 2 times 9, plus
//   div 8): 3480 * 4.625 * 50 us = 0.80 s; at level 9 SpeedFactor * 0.625
//   passes: 0.11 s.
#pragma once

#include <cstdint>

constexpr int64_t ClockReadCost = 15;  // microseconds per GetTime or Randomize
constexpr int64_t KeyPollCost = 35;    // microseconds per KeyPressed

// The time of day at the last tick of the PC timer.
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
// Weekday 0 is Sunday.
void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday);
void Delay(uint16_t ms);

// Moves the clock forward by us, as a service's work does (KeyPressed, and
// the tests).
void ChargeVirtualUs(int64_t us);

// --- Idle passes -----------------------------------------------------------
// A loop whose passes cost cycleUs each and change nothing until a known pass
// or a key (the game between gravity steps, a loop that only polls) has the
// passes charged in one step: as many of the next `cycles` as end before the
// backend has anything to do (BackendIdle), exactly as if they had run;
// returns how many. kIdleUntilKey: only a key ends them. Nothing is charged
// while a TimeSource is set (the tests count its reads) or the step is off.
constexpr int64_t kIdleUntilKey = INT64_MAX;
int64_t ChargeIdleCycles(int64_t cycles, int64_t cycleUs);
// On by default; off charges every pass by itself (fourfall-headless
// --no-idle-step), for comparing the two.
void SetIdleStep(bool on);

// Replaces the emulated clock reading of GetTime (the read is still charged),
// for the tests; nullptr restores it.
using TimeSource = void (*)(uint16_t& hour, uint16_t& minute, uint16_t& second,
                            uint16_t& hundredths);
void SetTimeSource(TimeSource source);

// --- For the backends and the runners --------------------------------------

// Virtual microseconds since the start of the run.
int64_t VirtualUs();
// Moves the virtual clock forward (never back) without charging a service.
void AdvanceVirtualTo(int64_t us);
// The clock calls BackendTimePassed once it reaches this.
extern int64_t BackendWakeUs;
// The date (days since 1970-01-01) and time of day at virtual time 0.
void SetStartDateTime(int64_t days, int64_t timeOfDayUs);
// The clock back at 0, as at start-up (ResetServices); the start date and
// time stay until the session sets them again.
void ResetClock();
