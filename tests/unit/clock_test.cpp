// The emulated clock, the generator and the speed calibration.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "frame/frame.h"
#include "platform/calendar.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "state/shared_state.h"

namespace {

int64_t Hundredths() {
    uint16_t h, m, s, hs;
    GetTime(h, m, s, hs);
    return ((h * 60 + m) * 60 + s) * 100 + hs;
}

TEST(Clock, ServicesChargeTheirCosts) {
    int64_t t = VirtualUs();
    uint16_t h, m, s, hs;
    GetTime(h, m, s, hs);
    EXPECT_EQ(VirtualUs() - t, ClockReadCost);
    t = VirtualUs();
    KeyPressed();
    EXPECT_EQ(VirtualUs() - t, KeyPollCost);
    t = VirtualUs();
    Randomize();
    EXPECT_EQ(VirtualUs() - t, ClockReadCost);
    t = VirtualUs();
    Delay(5);
    EXPECT_EQ(VirtualUs() - t, 5000);
}

TEST(Clock, TimeOfDayAdvancesByTimerTicksOfFiveOrSixHundredths) {
    SetStartDateTime(DaysFromCivil(2000, 1, 1), 12LL * 3600 * 1000000);
    std::vector<int64_t> changeUs;
    std::set<int64_t> steps;
    int64_t last = Hundredths();
    for (int i = 0; i < 200000; ++i) {  // 3 s of clock reads
        const int64_t now = Hundredths();
        if (now != last) {
            steps.insert(now - last);
            changeUs.push_back(VirtualUs());
            last = now;
        }
    }
    EXPECT_EQ(steps, (std::set<int64_t>{5, 6}));
    ASSERT_GT(changeUs.size(), 40u);
    for (size_t i = 1; i < changeUs.size(); ++i) {
        // 65536 / 1193182 s, seen through reads 12 us apart
        EXPECT_NEAR(changeUs[i] - changeUs[i - 1], 54925, ClockReadCost + 1);
    }
}

TEST(Clock, TimeAndDateFollowTheStartAcrossMidnight) {
    const int64_t now = VirtualUs();
    // Start so that virtual time "now" is 23:59:59.50 on 31 December 1999.
    SetStartDateTime(DaysFromCivil(1999, 12, 31), (86400LL - 1) * 1000000 + 500000 - now);
    uint16_t y, mo, d, wd, h, m, s, hs;
    GetDate(y, mo, d, wd);
    EXPECT_EQ(y, 1999);
    EXPECT_EQ(mo, 12);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(wd, 5);  // a Friday
    GetTime(h, m, s, hs);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 59);
    EXPECT_GE(hs, 44);
    Delay(1000);
    GetDate(y, mo, d, wd);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(wd, 6);
    GetTime(h, m, s, hs);
    EXPECT_EQ(h * 3600 + m * 60 + s, 0);
    SetStartDateTime(DaysFromCivil(2000, 1, 1), 12LL * 3600 * 1000000);
}

TEST(Random, IsUniformOverItsRangeAndFollowsTheSeed) {
    int counts[7] = {};
    SeedRandom(12345);
    for (int i = 0; i < 70000; ++i) {
        const uint16_t r = Random(7);
        ASSERT_LT(r, 7);
        ++counts[r];
    }
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(1), 0);
    SeedRandom(99);
    const uint16_t a = Random(1000), b = Random(1000);
    SeedRandom(99);
    EXPECT_EQ(Random(1000), a);
    EXPECT_EQ(Random(1000), b);
}

TEST(Random, RandomizeSeedsFromTheTimeOfDay) {
    Randomize();
    const uint16_t first = Random(60000);
    Randomize();  // the same timer tick: the same seed
    EXPECT_EQ(Random(60000), first);
    std::set<uint16_t> seen;
    for (int tick = 0; tick < 20; ++tick) {
        Delay(55);
        Randomize();
        seen.insert(Random(60000));
    }
    EXPECT_GT(seen.size(), 15u);
}

TEST(Calibration, EmulatedClockGivesAPeriodSpeedFactor) {
    for (int64_t phase : {0, 13000, 31000, 47000}) {
        ChargeVirtualUs(phase);
        const int16_t factor = CalibrateSpeed();
        EXPECT_GE(factor, 3000) << phase;
        EXPECT_LE(factor, 3900) << phase;
    }
}

// A scripted clock: readings of (second, hundredths); after the script every
// sample is a start reading and one 6 hundredths later.
std::vector<std::pair<uint16_t, uint16_t>> gReadings;
size_t gRead = 0;
int64_t gFiller = 0;
uint32_t gFillerCount = 1;  // reads at the start time before the completing one

void ScriptedTime(uint16_t& h, uint16_t& m, uint16_t& s, uint16_t& hs) {
    h = 10;
    m = 20;
    if (gRead < gReadings.size()) {
        s = gReadings[gRead].first;
        hs = gReadings[gRead].second;
        ++gRead;
        return;
    }
    // Filler samples: a start reading at 30.00, gFillerCount - 1 more there, then 30.06.
    const int64_t k = gFiller++ % (gFillerCount + 1);
    s = 30;
    hs = k == gFillerCount ? 6 : 0;
}

struct ScriptedClock : ::testing::Test {
    void SetUp() override {
        gReadings.clear();
        gRead = 0;
        gFiller = 0;
        gFillerCount = 1;
        SetTimeSource(ScriptedTime);
    }
    void TearDown() override { SetTimeSource(nullptr); }
};

// Fifteen filler samples, then the scripted one as the last sample.
void ScriptLastSample(std::vector<std::pair<uint16_t, uint16_t>> last) {
    gFillerCount = 1;
    for (int i = 0; i < 15; ++i) {
        gReadings.push_back({30, 0});
        gReadings.push_back({30, 6});
    }
    gReadings.insert(gReadings.end(), last.begin(), last.end());
}

TEST_F(ScriptedClock, MinuteWrapContinuesTheCount) {
    // 59.97 and 0.03 are 5997 and 6003: d = 6 completes the sample.
    ScriptLastSample({{59, 97}, {59, 97}, {59, 97}, {0, 3}});
    CalibrateSpeed();
    EXPECT_EQ(Score, 3);
    EXPECT_EQ(gRead, gReadings.size());
}

TEST_F(ScriptedClock, SecondZeroToOneIsANegativeDifferenceAndRestarts) {
    // 0.50 is 6050, 1.00 is 100: the difference wraps above 150.
    ScriptLastSample({{0, 50}, {0, 50}, {1, 0}, {1, 2}, {1, 8}});
    CalibrateSpeed();
    // Restarted from a new reading, 1.02: the count starts again and 1.08 completes it.
    EXPECT_EQ(Score, 1);
    EXPECT_EQ(gRead, gReadings.size());
}

TEST_F(ScriptedClock, AJumpRestartsTheSampleWithoutCompletingIt) {
    // A jump of 2 s restarts; the new start reading is not itself tested.
    ScriptLastSample({{10, 0}, {10, 3}, {12, 0}, {12, 6}, {12, 12}});
    CalibrateSpeed();
    EXPECT_EQ(Score, 1);
    EXPECT_EQ(gRead, gReadings.size());
}

TEST_F(ScriptedClock, DifferencesFrom15To150NeitherCompleteNorRestart) {
    // d = 5, 15, 80 and 150 go on; 151 restarts from a new reading.
    ScriptLastSample(
        {{10, 0}, {10, 5}, {10, 15}, {10, 80}, {11, 50}, {11, 51}, {11, 51}, {11, 57}});
    CalibrateSpeed();
    EXPECT_EQ(Score, 1);
    EXPECT_EQ(gRead, gReadings.size());
}

TEST_F(ScriptedClock, ResultIsHalfTheMeanCount) {
    gFillerCount = 7;  // seven reads a sample
    EXPECT_EQ(CalibrateSpeed(), 16 * 7 / 32);
    EXPECT_EQ(Score, 7);
}

TEST_F(ScriptedClock, ResultKeepsTheLowSixteenBits) {
    gFillerCount = 80000;  // 16 x 80000 = 1,280,000, div 32 = 40000
    EXPECT_EQ(CalibrateSpeed(), -25536);
}

}  // namespace
