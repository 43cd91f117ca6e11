#include "clock.h"

#include "backend.h"
#include "headless.h"
#include "random.h"
#include "speaker.h"

namespace {

constexpr int64_t kDayUs = 86400LL * 1000000;
// The PC timer ticks 1193182 / 65536 times a second.
constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kTimerDivisor = 65536;

int64_t gVirtualUs = 0;
int64_t gStartDays = DaysFromCivil(2000, 1, 1);
int64_t gStartTodUs = 12LL * 3600 * 1000000;
TimeSource gTimeSource = nullptr;

uint16_t gSpeakerHz = 0;
uint32_t gRandState = 0;

inline void Charge(int64_t us) {
    gVirtualUs += us;
    if (gVirtualUs >= BackendWakeUs) BackendTimePassed();
}

}  // namespace

int64_t BackendWakeUs = 0;

int64_t VirtualUs() { return gVirtualUs; }

void AdvanceVirtualTo(int64_t us) {
    if (us > gVirtualUs) gVirtualUs = us;
}

void SetStartDateTime(int64_t days, int64_t timeOfDayUs) {
    gStartDays = days;
    gStartTodUs = timeOfDayUs;
}

void SetTimeSource(TimeSource source) { gTimeSource = source; }

void ChargeVirtualUs(int64_t us) { Charge(us); }

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    Charge(ClockReadCost);
    if (gTimeSource) {
        gTimeSource(hour, minute, second, hundredths);
        return;
    }
    const int64_t tod = (gStartTodUs + gVirtualUs) % kDayUs;
    // The time of day of the last timer tick, in hundredths.
    const int64_t ticks = tod * kTimerHz / (kTimerDivisor * 1000000);
    const int64_t hs = ticks * kTimerDivisor * 100 / kTimerHz;
    hour = static_cast<uint16_t>(hs / 360000);
    minute = static_cast<uint16_t>(hs / 6000 % 60);
    second = static_cast<uint16_t>(hs / 100 % 60);
    hundredths = static_cast<uint16_t>(hs % 100);
}

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday) {
    const int64_t days = gStartDays + (gStartTodUs + gVirtualUs) / kDayUs;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    year = static_cast<uint16_t>(y);
    month = static_cast<uint16_t>(m);
    day = static_cast<uint16_t>(d);
    weekday = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

void Delay(uint16_t ms) { Charge(static_cast<int64_t>(ms) * 1000); }

void Sound(uint16_t hz) {
    if (hz == gSpeakerHz) return;
    gSpeakerHz = hz;
    BackendSound(gVirtualUs, hz);
}

void NoSound() { Sound(0); }

// The generator: a Weyl sequence through a 32-bit mixing function.
namespace {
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
    if (n == 0) return 0;
    // Multiply and shift, rejecting the few values that would favour some results.
    const uint32_t threshold = (0x10000u - n) % n;
    for (;;) {
        const uint32_t x = NextRandom() >> 16;
        const uint32_t product = x * n;
        if ((product & 0xFFFF) >= threshold) return static_cast<uint16_t>(product >> 16);
    }
}

void SeedRandom(uint32_t seed) { gRandState = seed; }
