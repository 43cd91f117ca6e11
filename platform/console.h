// The text screen, standard output and the end of the run.
#pragma once

#include <cstdint>

#include "counted_string.h"

void ClrScr();
// The text mode at start-up: 0..3 and 7, plus 256 for more than 25 rows.
uint16_t StartupTextMode();
// Set by the runner before the program starts.
void SetStartupTextMode(uint16_t mode);

// Writes a text to standard output (characters 128..255 as UTF-8); false on
// failure.
bool WriteText(const CountedString& text);
bool WriteLineEnd();

// Ends the run with the given exit code.
[[noreturn]] void Halt(int code);
// The run-time error report: one line on standard output naming the error
// number and what failed, then the end of the run with that number.
[[noreturn]] void RunError(int code, const char* what);
[[noreturn]] void RunError(int code, const CountedString& what);
