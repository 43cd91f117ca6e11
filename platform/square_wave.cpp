/*
 * Renders samples from a phase that carries over between calls, so a tone continues unbroken.
 */
#include "platform/square_wave.h"

void RenderSquareWave(SquareWave& wave, int16_t* out, int32_t n) {
    if (wave.hz == 0) {
        for (int32_t i = 0; i < n; ++i) out[i] = 0;
        return;
    }
    // 441 Hz at 44,100 samples a second steps 42949672.
    const uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(wave.hz) << 32) / wave.rate);
    for (int32_t i = 0; i < n; ++i) {
        wave.phase += step;
        out[i] = (wave.phase & 0x80000000u) ? wave.level : static_cast<int16_t>(-wave.level);
    }
}
