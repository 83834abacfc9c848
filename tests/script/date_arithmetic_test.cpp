/*
 * Pins the date arithmetic to exact millisecond values, calling the JS_ functions directly without
 * a script runtime. Times count milliseconds from the start of 1970, days count whole days from
 * the same point, months run from 0 and dates from 1. Years, months and dates are turned into
 * times and read back, so an error in either direction shows.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "engine/script/date/date_arithmetic.h"

namespace {

constexpr double kDateInf = std::numeric_limits<double>::infinity();

TEST(DateArithmetic, YearsAndLeapYears) {
    const struct {
        // Negative years follow the same rule as positive ones: -4 divides by 4 and has 366 days,
        // -100 divides by 100 but not by 400 and has 365.
        double year, days;
    } lengths[] = {{1900, 365}, {2000, 366}, {2012, 366}, {2013, 365}, {-4, 366}, {-100, 365}, {1600, 366}};
    for (const auto& c : lengths)
        EXPECT_EQ(JS_DaysInYear(c.year), c.days) << c.year;

    const struct {
        double t, year;
    } years[] = {
        {0, 1970},
        {946684800000.0, 2000},
        {946684799999.0, 1999},
        {-1, 1969},
        {-62135596800000.0, 1}, // 0001-01-01
        {-62135596800001.0, 0},
        {8.64e15, 275760},
        {-8.64e15, -271821},
        {951782400000.0, 2000}, // 2000-02-29
    };
    // The answer is bracketed as well as compared: its year must start at or before t and the next
    // one strictly after. 946684799999 is thus the last millisecond of 1999.
    for (const auto& c : years) {
        EXPECT_EQ(JS_YearFromTime(c.t), c.year) << c.t;
        EXPECT_LE(JS_TimeFromYear(c.year), c.t);
        EXPECT_GT(JS_TimeFromYear(c.year + 1), c.t);
    }
    EXPECT_EQ(JS_TimeFromYear(1970), 0);
    // The fraction of the year is dropped, so this is the start of 2000.
    EXPECT_EQ(JS_TimeFromYear(2000.7), 946684800000.0);
    // Far outside any time value the answer comes back (approximate), never a hang.
    EXPECT_TRUE(std::isfinite(JS_YearFromTime(1e300)));
    EXPECT_TRUE(std::isnan(JS_YearFromTime(kDateInf)));
}

TEST(DateArithmetic, MonthsAndDaysOfMonth) {
    // Every day of a leap and a common year reads back as the month and day
    // it was made from.
    for (double year : {2012.0, 2013.0, 1900.0, -1.0}) {
        for (int month = 0; month < 12; ++month) {
            const int lengths[] = {
                31, JS_DaysInYear(year) == 366 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            for (int date = 1; date <= lengths[month]; ++date) {
                // 43200000 is noon, so the readback has to discard a time of day.
                const double t = JS_MakeDate(JS_MakeDay(year, month, date), 43200000);
                ASSERT_EQ(JS_YearFromTime(t), year) << year << "-" << month << "-" << date;
                ASSERT_EQ(JS_MonthFromTime(t), month) << year << "-" << month << "-" << date;
                ASSERT_EQ(JS_DateFromTime(t), date) << year << "-" << month << "-" << date;
            }
        }
    }
    const double march_first = JS_MakeDate(JS_MakeDay(2012, 2, 1), 0);
    EXPECT_EQ(march_first, 1330560000000.0);
    // -1 cannot be mistaken for a month, which runs from 0 to 11.
    EXPECT_EQ(JS_MonthFromTime(std::nan("")), -1);
}

TEST(DateArithmetic, MakeDayCarriesMonthsIntoYears) {
    // Months outside 0 to 11 move the year: 2013 with month -1 is the same day, 15675, as 2012
    // with month 11. Date 0 is the day before the first, hence 15399 next to 15400. Fractions are
    // dropped from all three arguments.
    const struct {
        double year, month, date, day;
    } cases[] = {
        {1970, 0, 1, 0},      {2013, -1, 1, 15675}, // 1 December 2012
        {2012, 11, 1, 15675}, {2012, 13, 1, 15737}, // 1 February 2013
        {2013, 1, 1, 15737},  {2012, 1, 30, 15400}, // 30 February 2012 is 1 March
        {2012, 2, 1, 15400},  {2012.9, 2.5, 1.99, 15400}, {2012, 2, 0, 15399},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JS_MakeDay(c.year, c.month, c.date), c.day) << c.year << " " << c.month << " " << c.date;
}

TEST(DateArithmetic, TimeAndClipRejectWhatIsNotFinite) {
    // 3600000 + 120000 + 3000 + 4, with the fraction of 4.7 dropped.
    EXPECT_EQ(JS_MakeTime(1, 2, 3, 4.7), 3723004);
    EXPECT_EQ(JS_MakeTime(-1, 0, 0, 0), -3600000);
    EXPECT_EQ(JS_MakeDate(1, 5), 86400005);
    EXPECT_EQ(JS_TimeClip(8.64e15), 8.64e15);
    EXPECT_EQ(JS_TimeClip(-8.64e15), -8.64e15);
    // Truncation would give -1 here; the clip goes down to -2.
    EXPECT_EQ(JS_TimeClip(-1.5), -2);
    // 8.64e15 lies below 2^53, so adding 1 gives a distinct double just outside the accepted
    // range.
    const double rejected[] = {
        JS_MakeTime(kDateInf, 0, 0, 0), JS_MakeTime(0, 0, 0, std::nan("")), JS_MakeDay(2012, kDateInf, 1),
        JS_MakeDay(-kDateInf, 0, 1),    JS_MakeDate(kDateInf, 0),           JS_MakeDate(0, std::nan("")),
        JS_TimeClip(8.64e15 + 1),       JS_TimeClip(-8.64e15 - 1),          JS_TimeClip(kDateInf),
    };
    for (double r : rejected) {
        uint64_t bits;
        // NaN compares unequal to itself, so the bits are compared, which also demands this one
        // NaN pattern from each function.
        std::memcpy(&bits, &r, sizeof bits);
        EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFu);
    }
}

} // namespace
