// The main program and its graphics and calibration routines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_string.h"

// The whole program, from start-up to the closing screen; ends the run.
[[noreturn]] void FourfallMain();
void OpenGraphics();
[[noreturn]] void FatalGraphicsError(const CountedString& message);
// Half the mean number of clock reads in 16 samples of 6 to 14 hundredths.
int16_t CalibrateSpeed();
// The name of the high-score file, which recordings and replays carry.
std::string ScoreTableName();
