/*
 * Measures machine speed by counting how often the clock can be read within a few hundredths of a
 * second, using the shared Score as the counter.
 */
#include "frame/frame.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "state/shared_state.h"

namespace {

// 100 x second + hundredths, a second of 0 counting as 60 so that the
// minute's wrap continues the count.
uint16_t TimeValue() {
    uint16_t h, m, s, hs;
    GetTime(h, m, s, hs);
    if (s == 0) s = 60;
    return static_cast<uint16_t>(100 * s + hs);
}

}  // namespace

int16_t CalibrateSpeed() {
    ClrScr();
    int32_t sampleCount = 0;
    int32_t countTotal = 0;
    do {
        Score = 0;
        uint16_t start = TimeValue();
        for (;;) {
            Score = Score + 1;
            // The subtraction wraps at 16 bits: from 6099 to 100 it gives 59537, which exceeds 150
            // and restarts the sample.
            const uint16_t d = static_cast<uint16_t>(TimeValue() - start);
            if (d > 150) {
                Score = 0;
                start = TimeValue();
            } else if (d > 5 && d < 15) {
                break;
            }
        }
        sampleCount = sampleCount + 1;
        countTotal = countTotal + Score;
    } while (sampleCount <= 15);
    return static_cast<int16_t>(countTotal / 32);
}
