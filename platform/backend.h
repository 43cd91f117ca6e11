// The seam between the platform's services and the backend that shows them:
// the window (SDL) or the scripted headless runner. Exactly one backend is
// linked into each executable; the services call the Backend* functions and
// the backend uses the rest of this header.
#pragma once

#include <cstdint>

#include "counted_string.h"

// --- Provided by the backend ----------------------------------------------

// Makes the display usable; false, with a one-line reason, when none opens.
bool BackendOpenDisplay(CountedString& why);
// The graphics mode opens (the window appears) and closes.
void BackendOpenWindow();
void BackendCloseWindow();
// Called when the virtual clock has reached BackendWakeUs.
void BackendTimePassed();
// ReadKey found the queue empty: put a keystroke in it or end the run.
void BackendWaitForKey();
// The speaker changed at virtual time us; hz 0 is off.
void BackendSound(int64_t us, uint16_t hz);
// Ends the run.
[[noreturn]] void BackendHalt(int code);

// --- Provided by the services, for the backend ----------------------------

// Virtual microseconds since the start of the run.
int64_t VirtualUs();
// Moves the virtual clock forward (never back) without charging a service.
void AdvanceVirtualTo(int64_t us);
// The services call BackendTimePassed once the clock reaches this.
extern int64_t BackendWakeUs;

// The date (days since 1970-01-01) and time of day at virtual time 0.
void SetStartDateTime(int64_t days, int64_t timeOfDayUs);
void SetStartupTextMode(uint16_t mode);

// False when the queue already holds 15 keystrokes.
bool PushKeystroke(uint8_t ch, uint8_t scan);
// No keystroke waits and no scan code is pending.
bool KeyboardIdle();

// The picture: 640 x 480 colour numbers, row by row.
const uint8_t* ScreenPixels();
// Colours 0..15 as 0xRRGGBB, from the colour registers as they are now.
void ScreenPalette(uint32_t rgb[16]);
// Grows at every change of the picture or the palette.
uint64_t ScreenVersion();

// Writes the picture as an RGB PNG; false on failure.
bool WriteScreenPng(const char* path);

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

// Characters of the PC character set as Unicode, and back (0 when absent).
uint32_t Cp437ToUnicode(uint8_t ch);
uint8_t UnicodeToCp437(uint32_t code);
