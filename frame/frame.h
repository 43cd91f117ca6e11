// The main program and its graphics and calibration routines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_string.h"

// The whole program, from start-up to the closing screen; ends the run.
[[noreturn]] void FourfallMain();
// Every module of the program and every service back to its state at
// start-up, so that FourfallMain can run again in the same process (a
// replay that goes back runs the session anew from its start). A module
// with state of its own resets it here.
void ResetFourfall();
void OpenGraphics();
[[noreturn]] void FatalGraphicsError(const CountedString& message);
// Half the mean number of clock reads in 16 samples of 6 to 14 hundredths.
int16_t CalibrateSpeed();
// The name of the high-score file, which recordings and replays carry.
std::string ScoreTableName();
