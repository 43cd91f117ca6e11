// The stored texts of the program frame.
#pragma once

#include "ui/texts.h"

// The start of the line written when no display can be opened.
inline constexpr CountedString FailureLeadText = StoreText<7>(u8"Startup");
// Handed to the graphics initialisation; the driver is held in the program.
inline constexpr CountedString DriverPathText = StoreText<9>(u8"./drivers");
inline constexpr CountedString ClosingText =
    StoreText<47>(u8"Thanks for playing Fourfall! Press a key. Ćao!");
// What the run-time error report names when the failure line cannot be written.
inline constexpr CountedString StdoutFailedText =
    StoreText<31>(u8"cannot write to standard output");
