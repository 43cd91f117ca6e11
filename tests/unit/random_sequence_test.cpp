// The generator's first values from known seeds: the pieces of every game and
// every recorded run depend on them, so a changed constant must show here.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/random.h"

namespace {

std::vector<uint16_t> Draw(uint16_t n, int count) {
    std::vector<uint16_t> values;
    for (int i = 0; i < count; ++i) values.push_back(Random(n));
    return values;
}

TEST(RandomSequence, FirstValuesFromKnownSeeds) {
    SeedRandom(1);
    EXPECT_EQ(Draw(7, 10), (std::vector<uint16_t>{2, 0, 5, 4, 1, 3, 3, 5, 6, 4}));
    EXPECT_EQ(Draw(65535, 3), (std::vector<uint16_t>{38925, 42831, 8831}));
    EXPECT_EQ(Draw(1000, 3), (std::vector<uint16_t>{875, 670, 364}));
}

void TwelveOhSevenFortyTwo(uint16_t& h, uint16_t& m, uint16_t& s, uint16_t& hs) {
    h = 12;
    m = 0;
    s = 7;
    hs = 42;
}

TEST(RandomSequence, RandomizeSeedsWithTheTimeOfDayPacked) {
    // 12:00:07.42 is the seed 12 << 24 | 0 << 16 | 7 << 8 | 42.
    SetTimeSource(TwelveOhSevenFortyTwo);
    Randomize();
    SetTimeSource(nullptr);
    EXPECT_EQ(Draw(7, 10), (std::vector<uint16_t>{0, 1, 4, 2, 6, 4, 6, 2, 2, 4}));
    EXPECT_EQ(Draw(65535, 3), (std::vector<uint16_t>{13298, 19799, 21059}));
}

}  // namespace
