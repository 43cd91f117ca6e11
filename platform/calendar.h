// Civil dates as day numbers, for the clock and the runners' start times.
#pragma once

#include <cstdint>

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);
