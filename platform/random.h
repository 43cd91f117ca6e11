// The pseudo-random generator.
#pragma once

#include <cstdint>

// Seeds the generator from the time of day (one clock read).
void Randomize();
// A whole number 0..n-1, uniformly; 0 when n is 0.
uint16_t Random(uint16_t n);
// Sets the generator's state directly, for the tests.
void SeedRandom(uint32_t seed);
// The state as at start-up (ResetServices).
void ResetRandom();
