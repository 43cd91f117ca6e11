/*
 * Converts civil dates to day numbers and back with integer arithmetic, and reads date-time text
 * on top of that. Both conversions start the year on 1 March, so a leap day comes last in its
 * year, and count in eras of 400 years, 146097 days each. ParseDateTime checks shape and ranges,
 * then sends the date through both conversions to catch days its month doesn't have.
 */
#include "calendar.h"

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is lowered by 399 first: year -1 lands in
    // era -1 with yoe 399.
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

namespace {

// count digits of s from `from`, as a number.
bool Digits(const std::string& s, size_t from, size_t count, int64_t& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

bool ParseDateTime(const std::string& s, int fractionDigits, int64_t& days, int64_t& todUs) {
    if (fractionDigits < 1 || fractionDigits > 6) return false;
    const size_t digits = static_cast<size_t>(fractionDigits);
    if (s.size() != 20 + digits || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':' || s[19] != '.')
        return false;
    int64_t y, mo, d, h, mi, se, f;
    if (!Digits(s, 0, 4, y) || !Digits(s, 5, 2, mo) || !Digits(s, 8, 2, d) ||
        !Digits(s, 11, 2, h) || !Digits(s, 14, 2, mi) || !Digits(s, 17, 2, se) ||
        !Digits(s, 20, digits, f) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        se > 59)
        return false;
    days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    int64_t backY;
    unsigned backM, backD;
    CivilFromDays(days, backY, backM, backD);
    // A day past the month's end rolls into the next month: 31 April comes back as 1 May, and 1
    // differs from 31.
    if (backD != d) return false;  // such as 31 April
    // Scales the fraction to microseconds: with two digits, 25 becomes 250000.
    for (size_t i = digits; i < 6; ++i) f *= 10;
    todUs = ((h * 60 + mi) * 60 + se) * 1000000 + f;
    return true;
}
