/*
 * Keeps a virtual microsecond counter, moved by service charges and by the backend, and derives
 * time and date from it plus a start moment. A charge that reaches BackendWakeUs calls the
 * backend, which sets its next wake time. Idle passes are added in bulk but stop short of that
 * point.
 */
#include "clock.h"

#include <algorithm>

#include "backend.h"
#include "calendar.h"

namespace {

constexpr int64_t kDayUs = 86400LL * 1000000;
// The PC timer ticks 1193182 / 65536 times a second.
constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kTimerDivisor = 65536;

int64_t gVirtualUs = 0;
int64_t gStartDays = DaysFromCivil(2000, 1, 1);
int64_t gStartTodUs = 12LL * 3600 * 1000000;
TimeSource gTimeSource = nullptr;
bool gIdleStep = true;

inline void Charge(int64_t us) {
    // Added before the test, so the backend already sees the new time.
    gVirtualUs += us;
    if (gVirtualUs >= BackendWakeUs) BackendTimePassed();
}

}  // namespace

int64_t BackendWakeUs = 0;

int64_t VirtualUs() { return gVirtualUs; }

void AdvanceVirtualTo(int64_t us) {
    // Leaves BackendWakeUs unchecked, so a backend can call this while waiting without being
    // re-entered.
    if (us > gVirtualUs) gVirtualUs = us;
}

void SetStartDateTime(int64_t days, int64_t timeOfDayUs) {
    gStartDays = days;
    gStartTodUs = timeOfDayUs;
}

void ResetClock() {
    gVirtualUs = 0;
    BackendWakeUs = 0;
}

void SetTimeSource(TimeSource source) { gTimeSource = source; }

void ChargeVirtualUs(int64_t us) { Charge(us); }

void SetIdleStep(bool on) { gIdleStep = on; }

int64_t ChargeIdleCycles(int64_t cycles, int64_t cycleUs) {
    if (!gIdleStep || gTimeSource || cycles <= 0 || cycleUs <= 0) return 0;
    BackendIdle(cycles, cycleUs);
    // A cycle that ends at BackendWakeUs or later wakes the backend: the
    // program makes that one itself.
    const int64_t fit = (BackendWakeUs - 1 - gVirtualUs) / cycleUs;
    // With the clock at 0, a wake at 4000 and 50 us passes, 3999 / 50 gives 79; the 80th would end
    // exactly on the wake. A wake already passed gives 0.
    const int64_t n = std::clamp<int64_t>(fit, 0, cycles);
    gVirtualUs += n * cycleUs;
    return n;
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
    // Noon lies 786521.3 ticks into the day; the whole ticks give 4319998 hundredths, read as
    // 11:59:59.98.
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
    // Adding 11 keeps the sum positive for days before 1970: day -1 gives 10 % 7 = 3, Wednesday.
    weekday = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

void Delay(uint16_t ms) { Charge(static_cast<int64_t>(ms) * 1000); }
