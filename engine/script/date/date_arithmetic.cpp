/*
 * Converts between time values in milliseconds and calendar fields, all in double arithmetic.
 * Going back from a time, the year is found first; month and day of month then follow from the
 * day's position in that year, with the leap day counted from March on. Going forward, JS_MakeDay
 * and JS_MakeTime give a day number and milliseconds within a day, JS_MakeDate joins them and
 * JS_TimeClip checks the range. Days and years are rounded with floor, so times before 1970 fall
 * in the earlier day.
 */
#include "engine/script/date/date_arithmetic.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// The Date library's NaN: every payload bit set.
constexpr double kNaN = std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});

// Day within the year of the start of each month, in a common year.
constexpr double kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool Finite(double x) {
    return std::isfinite(x);
}

// kMonthStart describes a common year, so callers add this to the month starts from March on.
double LeapDays(double year) {
    return JS_DaysInYear(year) != 365 ? 1 : 0;
}

double DayWithinYear(double t, double year) {
    return std::floor(t / kMsPerDay) - JS_DayFromYear(year);
}

} // namespace

// The three floor terms count the leap days since 1970 and are zero for 1970 itself; 1973 gives 3
// * 365 + 1 = 1096, the extra day being that of 1972.
double JS_DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

double JS_TimeFromYear(double y) {
    return kMsPerDay * JS_DayFromYear(std::floor(y));
}

double JS_DaysInYear(double y) {
    if (std::fmod(y, 4) != 0) return 365;
    if (std::fmod(y, 100) == 0 && std::fmod(y, 400) != 0) return 365;
    return 366;
}

double JS_YearFromTime(double t) {
    if (!Finite(t)) return kNaN;
    // An estimate from the mean year, then the exact year by steps: the
    // estimate is at most a year or two off. The steps are bounded because
    // far beyond any time value a year step no longer changes the double.
    double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    for (int step = 0; step < 4 && JS_TimeFromYear(y) > t; ++step)
        y -= 1;
    for (int step = 0; step < 4 && JS_TimeFromYear(y + 1) <= t; ++step)
        y += 1;
    return y;
}

double JS_MonthFromTime(double t) {
    if (!Finite(t)) return -1;
    const double year = JS_YearFromTime(t);
    const double d = DayWithinYear(t, year);
    const double leap = LeapDays(year);
    if (d >= 0 && d < 31) return 0;
    if (d >= 31 && d < 59 + leap) return 1;
    // Both bounds shift by the leap day: day 60 is 1 March in a leap year (59 + 1) and 2 March in
    // a common one.
    for (int month = 2; month < 12; ++month) {
        const double end = month == 11 ? 365 : kMonthStart[month + 1];
        if (d >= kMonthStart[month] + leap && d < end + leap) return month;
    }
    return -1;
}

double JS_DateFromTime(double t) {
    if (!Finite(t)) return kNaN;
    const double year = JS_YearFromTime(t);
    const double d = DayWithinYear(t, year);
    const double leap = LeapDays(year);
    const double month = JS_MonthFromTime(t);
    if (month == 0) return d + 1;
    if (month == 1) return d - 30;
    const int m = month >= 2 && month <= 11 ? static_cast<int>(month) : 11;
    return d - (kMonthStart[m] - 1) - leap;
}

double JS_MakeTime(double hour, double minute, double second, double ms) {
    if (!Finite(hour) || !Finite(minute) || !Finite(second) || !Finite(ms)) return kNaN;
    return std::floor(hour) * 3600000 + std::floor(minute) * 60000 + std::floor(second) * 1000 +
           std::floor(ms);
}

double JS_MakeDay(double year, double month, double date) {
    if (!Finite(year) || !Finite(month) || !Finite(date)) return kNaN;
    const double y = std::floor(year);
    const double m = std::floor(month);
    const double dt = std::floor(date);
    const double ym = y + std::floor(m / 12);
    double mn = std::fmod(m, 12);
    // fmod keeps the sign of the month, so -1 stays -1 and becomes 11, December, while the floor
    // above has already taken one year off.
    if (mn < 0) mn += 12;
    const int month_index = static_cast<int>(mn);
    double start = kMonthStart[month_index];
    if (month_index >= 2) start += LeapDays(ym);
    const double day = std::floor((JS_TimeFromYear(ym) + start * kMsPerDay) / kMsPerDay);
    return day + dt - 1;
}

double JS_MakeDate(double day, double time) {
    if (!Finite(day) || !Finite(time)) return kNaN;
    return day * kMsPerDay + time;
}

double JS_TimeClip(double t) {
    if (!Finite(t) || std::fabs(t) > kMaxTimeValue) return kNaN;
    return std::floor(t);
}
