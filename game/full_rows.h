// The removal of full rows after a landing.
#pragma once

#include <cstdint>

// Plays the landing sound, removes every full row of 1..20 with its sound,
// counts it in Lines and Score, and redraws the well once if any went.
void ClearFullRows(uint8_t sound);
