// The speaker's sound: a square wave at the pitch the program last set, at a
// sample rate of the player's choosing (the window plays it at 44,100 Hz), so
// that every backend that renders samples renders the same tones.
#pragma once

#include <cstdint>

struct SquareWave {
    int32_t rate;        // samples a second
    int16_t level;       // the wave's height either side of 0
    uint16_t hz = 0;     // 0: silent
    uint32_t phase = 0;  // a whole period is 2^32
};

// n samples of the wave as it sounds now into out; silence holds the phase.
void RenderSquareWave(SquareWave& wave, int16_t* out, int32_t n);
