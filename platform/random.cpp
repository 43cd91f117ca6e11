#include "random.h"

#include "clock.h"
#include "keyboard.h"

namespace {

uint32_t gRandState = 0;

// The generator: a Weyl sequence through a 32-bit mixing function.
uint32_t NextRandom() {
    gRandState += 0x9E3779B9u;
    uint32_t z = gRandState;
    z = (z ^ (z >> 16)) * 0x21F0AAADu;
    z = (z ^ (z >> 15)) * 0x735A2D97u;
    return z ^ (z >> 15);
}

}  // namespace

void Randomize() {
    uint16_t h, m, s, hs;
    GetTime(h, m, s, hs);
    gRandState = ((static_cast<uint32_t>(h) << 24) | (static_cast<uint32_t>(m) << 16) |
                  (static_cast<uint32_t>(s) << 8) | hs);
}

uint16_t Random(uint16_t n) {
    BreakIdlePolls();
    if (n == 0) return 0;
    // Multiply and shift, rejecting the few values that would favour some results.
    const uint32_t threshold = (0x10000u - n) % n;
    for (;;) {
        const uint32_t x = NextRandom() >> 16;
        const uint32_t product = x * n;
        if ((product & 0xFFFF) >= threshold) return static_cast<uint16_t>(product >> 16);
    }
}

void SeedRandom(uint32_t seed) {
    BreakIdlePolls();
    gRandState = seed;
}

void ResetRandom() { gRandState = 0; }
