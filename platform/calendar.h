// Civil dates as day numbers, for the clock and the runners' start times.
#pragma once

#include <cstdint>
#include <string>

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

// Reads "YYYY-MM-DD HH:MM:SS.f" with exactly fractionDigits (1..6) digits of
// the second: the day number and the time of day in microseconds. False for
// anything else, an impossible date (31 April) included.
bool ParseDateTime(const std::string& text, int fractionDigits, int64_t& days, int64_t& todUs);
