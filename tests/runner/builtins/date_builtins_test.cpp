// The date builtins: registration, the day-count scale, calendar fields and
// arithmetic in UTC, validity rules, spans and comparisons, text forms and
// the time-zone switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_value.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/builtins/date_builtins.h"
#include "engine/runner/builtins/misc_builtins.h"
#include "tests/runner/support/builtin_call.h"

namespace {

// A result that isn't a real number comes back as NaN. NaN equals nothing, so an EXPECT_EQ or
// EXPECT_DOUBLE_EQ on it fails whatever number was expected, and a wrong result kind cannot pass
// as a value. The number is read before RValue_Free, since the result belongs to this helper.
double CallForNumber(const char* name, test_support::Args args) {
    RValue result = test_support::CallBuiltin(name, std::move(args));
    const double value = result.Kind() == VALUE_REAL ? result.real : std::nan("");
    RValue_Free(&result);
    return value;
}

// The text is taken into a std::string before the result is freed, so what the caller gets does
// not depend on the freed value.
std::string Text(const char* name, test_support::Args args) {
    RValue result = test_support::CallBuiltin(name, std::move(args));
    std::string text = RValue_TextOrEmpty(result);
    RValue_Free(&result);
    return text;
}

RValue N(double d) {
    return RValue(d);
}

// Makes the date through the builtin itself, so the result follows whichever time zone is set at
// the moment of the call. Leaving out the last three arguments gives midnight.
double DateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return CallForNumber("date_create_datetime", {N(y), N(mo), N(d), N(h), N(mi), N(s)});
}

// Every test here starts from a freshly filled function table with the zone set to UTC. The table
// and the zone are global state, so TearDown puts both back for whatever test runs next.
class DateBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Code_Function_Free();
        Function_Misc_Init();
        // This has to follow Function_Misc_Init, because the builtin is called by its name and
        // must be registered first.
        CallForNumber("date_set_timezone", {N(1)});
    }
    void TearDown() override {
        Date_ResetTimezone();
        Code_Function_Free();
    }
};

TEST_F(DateBuiltinsTest, TheFamilyRegistersFortyNineRows) {
    // An ASSERT, so that a wrong row count ends the test before the rows are looked up one by one.
    ASSERT_EQ(kDateBuiltinRowCount, 49u);
    for (size_t i = 0; i < kDateBuiltinRowCount; ++i) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(kDateBuiltinRows[i].name, &id)) << kDateBuiltinRows[i].name;
    }
}

TEST_F(DateBuiltinsTest, TheScaleCountsDaysFromTheLastDaysOf1899) {
    // 1 January 1970 is day 25569, and a made date carries a further half second, 0.5 / 86400 of a
    // day. Noon on the next day is therefore 25569 + 1 + 0.5 days, plus the same half second.
    EXPECT_DOUBLE_EQ(DateTime(1970, 1, 1), 25569 + 0.5 / 86400);
    EXPECT_DOUBLE_EQ(DateTime(1970, 1, 2, 12), 25570.5 + 0.5 / 86400);
    // A negative year becomes 1900 for the full form only.
    EXPECT_DOUBLE_EQ(DateTime(-5, 1, 1), DateTime(1900, 1, 1));
    // Dates before 1970 are made correctly.
    EXPECT_DOUBLE_EQ(CallForNumber("date_create_date", {N(1969), N(12), N(31)}), 25568 + 0.5 / 86400);
    // A pure time lies on day 0 and reads back.
    const double t = CallForNumber("date_create_time", {N(10), N(20), N(30)});
    // 10:20:30 is 10 * 3600 + 20 * 60 + 30 = 37230 seconds into the day. With no day part, the
    // value stays below 1.
    EXPECT_NEAR(t, (37230 + 0.5) / 86400, 1e-9);
    EXPECT_EQ(CallForNumber("date_get_hour", {N(t)}), 10);
    EXPECT_EQ(CallForNumber("date_get_second", {N(t)}), 30);
    // Within 0.0001 of 1 January 1970 the value itself is taken as days.
    EXPECT_EQ(Date_ToSeconds(25569.00005), int64_t(25569.00005 * 86400));
    // One whole day past 25569 lies outside that narrow window, so the ordinary conversion
    // applies: (25570 - 25569) * 86400. Inside the window, 25569.00005 gives 2209161604 and not 4.
    EXPECT_EQ(Date_ToSeconds(25570), 86400);
    EXPECT_EQ(Date_ToSeconds(Date_FromSeconds(-100)), -100) << "before 1970 the half second rounds down";
    // A date outside every calendar cannot be broken down.
    for (double bad : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
        // The answer for an impossible date differs by builtin: -1 for the year and for
        // increments, 0 for the day of the year, 365 for the length of the year. The last one
        // looks just like a common year, so a script cannot recognise a bad date by it.
        EXPECT_EQ(CallForNumber("date_get_year", {N(bad)}), -1);
        EXPECT_EQ(CallForNumber("date_get_day_of_year", {N(bad)}), 0);
        EXPECT_EQ(CallForNumber("date_days_in_year", {N(bad)}), 365);
        EXPECT_EQ(CallForNumber("date_inc_day", {N(bad), N(1)}), -1);
        EXPECT_EQ(Text("date_datetime_string", {N(bad)}), "invalid time");
    }
}

struct FieldCase {
    const char* builtin;
    double expected;
};

TEST_F(DateBuiltinsTest, FieldsOfASundayInALeapYear) {
    // Day 61 is 31 + 29 + 1. The running totals build on the 60 full days before it: 60 * 24 + 13
    // = 1453 hours, 1453 * 60 + 45 = 87225 minutes, 87225 * 60 + 7 = 5233507 seconds.
    const double d = DateTime(2020, 3, 1, 13, 45, 7); // day 61 of 2020
    const FieldCase cases[] = {
        {"date_get_year", 2020},
        {"date_get_month", 3},
        {"date_get_day", 1},
        {"date_get_hour", 13},
        {"date_get_minute", 45},
        {"date_get_second", 7},
        {"date_get_weekday", 0},
        {"date_get_day_of_year", 61},
        {"date_get_week", 8},
        {"date_get_hour_of_year", 1453},
        {"date_get_minute_of_year", 87225},
        {"date_get_second_of_year", 5233507},
        {"date_days_in_month", 31},
        {"date_days_in_year", 366},
        {"date_leap_year", 1},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(CallForNumber(c.builtin, {N(d)}), c.expected) << c.builtin;
    EXPECT_EQ(CallForNumber("date_get_day_of_year", {N(DateTime(2021, 1, 1))}), 1);
    // The week is the day of the year divided by 7 and rounded down, not a calendar week: day 1
    // gives 0, day 7 gives 1, and day 61 above gives 8.
    EXPECT_EQ(CallForNumber("date_get_week", {N(DateTime(2021, 1, 1))}), 0);
    EXPECT_EQ(CallForNumber("date_get_week", {N(DateTime(2021, 1, 7))}), 1);
    // The century rule: 2000 divides by 400 and is a leap year, while 2100 and 1900 divide only by
    // 100 and are not.
    EXPECT_EQ(CallForNumber("date_days_in_month", {N(DateTime(2000, 2, 10))}), 29);
    EXPECT_EQ(CallForNumber("date_days_in_month", {N(DateTime(2100, 2, 10))}), 28);
    EXPECT_EQ(CallForNumber("date_leap_year", {N(DateTime(1900, 6, 1))}), 0);
}

// A date carries half a second past its moment, so that it lies inside its
// second: taken back to seconds it is rounded down. Before 1970 the seconds
// are negative, where truncating toward zero would name the second after the
// moment (the rows marked "truncation one late").
TEST_F(DateBuiltinsTest, DatesBeforeAndAfter1970ReadBackTheirOwnSecond) {
    const struct {
        int year, month, day, hour, minute, second;
        bool truncation_one_late;
    } rows[] = {
        {1969, 12, 31, 0, 0, 0, true},   {1969, 12, 31, 23, 59, 50, true}, {1969, 7, 20, 20, 17, 40, true},
        {1950, 6, 15, 12, 30, 45, true}, {1900, 1, 1, 0, 0, 0, true},      {1904, 2, 29, 23, 59, 59, true},
        {1970, 1, 1, 0, 0, 10, false},   {1970, 1, 2, 0, 0, 0, false},     {2024, 2, 29, 6, 7, 8, false},
    };
    for (const auto& r : rows) {
        // The expected moment comes from timegm, independently of the builtins. It reads the
        // fields as UTC, which matches the zone from SetUp. tm_year counts from 1900 and tm_mon
        // from 0, hence the two subtractions.
        std::tm fields{};
        fields.tm_year = r.year - 1900, fields.tm_mon = r.month - 1, fields.tm_mday = r.day;
        fields.tm_hour = r.hour, fields.tm_min = r.minute, fields.tm_sec = r.second;
        const int64_t moment = timegm(&fields);
        const double d = DateTime(r.year, r.month, r.day, r.hour, r.minute, r.second);
        // For 31 December 1969 at midnight the moment is -86400. The half second makes it
        // -86399.5, which truncates to -86399, one late, while rounding down gives -86400. Ten
        // seconds after 1970 begins, 10.5 becomes 10 either way.
        const int64_t truncated = int64_t(std::trunc((d - 25569) * 86400));
        const std::string row = std::to_string(r.year) + "-" + std::to_string(r.month) + "-" +
                                std::to_string(r.day) + " " + std::to_string(r.hour) + ":" +
                                std::to_string(r.minute) + ":" + std::to_string(r.second);
        // Checks the table itself: a row marked true really is one where truncation and rounding
        // down differ, so the next check can tell the two apart.
        EXPECT_EQ(truncated == moment + 1, r.truncation_one_late) << row;
        EXPECT_EQ(Date_ToSeconds(d), moment) << row << " (truncated: " << truncated << ")";
        const double read[] = {
            CallForNumber("date_get_year", {N(d)}),   CallForNumber("date_get_month", {N(d)}),
            CallForNumber("date_get_day", {N(d)}),    CallForNumber("date_get_hour", {N(d)}),
            CallForNumber("date_get_minute", {N(d)}), CallForNumber("date_get_second", {N(d)})};
        const double made[] = {double(r.year), double(r.month),  double(r.day),
                               double(r.hour), double(r.minute), double(r.second)};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(read[k], made[k]) << row << ", field " << k;
        // The half second must not pile up. The increment goes back to whole seconds first, so the
        // result carries one half second and not two.
        EXPECT_DOUBLE_EQ(CallForNumber("date_inc_second", {N(d), N(1)}), Date_FromSeconds(moment + 1)) << row;
    }
}

TEST_F(DateBuiltinsTest, IncrementsNormaliseThroughTheCalendar) {
    const double jan31 = DateTime(2021, 1, 31, 8);
    // The month field is moved and the day kept, giving 31 February, which then spills over. With
    // 28 days in February 2021 that is 3 March; in 2020, with 29 days, it is 2 March. In the same
    // way 29 February plus a year becomes 1 March 2021.
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_month", {N(jan31), N(1)}), DateTime(2021, 3, 3, 8));
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_month", {N(DateTime(2020, 1, 31)), N(1)}), DateTime(2020, 3, 2));
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_year", {N(DateTime(2020, 2, 29)), N(1)}), DateTime(2021, 3, 1));
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_week", {N(jan31), N(-2)}), DateTime(2021, 1, 17, 8));
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_day", {N(jan31), N(1)}), DateTime(2021, 2, 1, 8));
    // 8 + 16 is hour 24, which carries into midnight of the next day and here into the next month
    // as well.
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_hour", {N(jan31), N(16)}), DateTime(2021, 2, 1));
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_minute", {N(jan31), N(90)}), DateTime(2021, 1, 31, 9, 30));
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_second", {N(jan31), N(-1)}), DateTime(2021, 1, 31, 7, 59, 59));
}

// Counts at the ends of the integer range move the date as far as they say,
// or give -1 where no date can be made; no field overflows on the way.
TEST_F(DateBuiltinsTest, IncrementsByExtremeCounts) {
    const double jan31 = DateTime(2021, 1, 31, 8);
    const double most = 2147483647, least = -2147483648.0;
    // 2^31 - 1 seconds: 24855 days, 3 hours, 14 minutes and 7 seconds.
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_second", {N(jan31), N(most)}),
                     CallForNumber("date_inc_second", {N(CallForNumber("date_inc_day", {N(jan31), N(24855)})),
                                                       N(3 * 3600 + 14 * 60 + 7)}));
    // 1491308 days of 1440 minutes are 2147483520 minutes, which leaves 128 of the 2^31. Going
    // there in two moderate steps must land on the same moment as the single extreme one.
    EXPECT_DOUBLE_EQ(CallForNumber("date_inc_minute", {N(jan31), N(least)}),
                     CallForNumber("date_inc_minute",
                                   {N(CallForNumber("date_inc_day", {N(jan31), N(-1491308)})), N(-128)}));
    // Past what a field can hold (7 x 2^31 days; the year 2^31 + 2021): -1.
    EXPECT_EQ(CallForNumber("date_inc_week", {N(jan31), N(most)}), -1);
    EXPECT_EQ(CallForNumber("date_inc_week", {N(jan31), N(least)}), -1);
    EXPECT_EQ(CallForNumber("date_inc_year", {N(jan31), N(most)}), -1);
    // Otherwise a date far in the future or the past, or -1 where the
    // calendar library can make none.
    for (const char* builtin : {"date_inc_day", "date_inc_hour", "date_inc_month"}) {
        SCOPED_TRACE(builtin);
        const double future = CallForNumber(builtin, {N(jan31), N(most)});
        // Both outcomes are accepted because the reach of the calendar library decides between
        // them. What is ruled out is a count that wrapped round and moved the date the wrong way.
        // A NaN from CallForNumber fails too, since it satisfies neither comparison.
        EXPECT_TRUE(future == -1 || future > jan31) << future;
        const double past = CallForNumber(builtin, {N(jan31), N(least)});
        EXPECT_TRUE(past == -1 || past < jan31) << past;
    }
}

TEST_F(DateBuiltinsTest, ValidityRules) {
    // Validity is narrower than what can be made: date_create_date accepts this same day in 1969,
    // yet it does not count as valid.
    EXPECT_EQ(CallForNumber("date_valid_date", {N(1969), N(12), N(31)}), 0);
    EXPECT_EQ(CallForNumber("date_valid_date", {N(2020), N(2), N(29)}), 1);
    EXPECT_EQ(CallForNumber("date_valid_date", {N(2021), N(2), N(29)}), 0);
    EXPECT_EQ(CallForNumber("date_valid_date", {N(2021), N(13), N(1)}), 0);
    EXPECT_EQ(CallForNumber("date_valid_date", {N(2021), N(4), N(0)}), 0);
    EXPECT_EQ(CallForNumber("date_valid_time", {N(-1), N(0), N(0)}), 0);
    EXPECT_EQ(CallForNumber("date_valid_time", {N(23), N(59), N(59)}), 1);
    EXPECT_EQ(CallForNumber("date_valid_time", {N(23), N(60), N(0)}), 0);
    EXPECT_EQ(CallForNumber("date_valid_datetime", {N(2020), N(2), N(29), N(23), N(59), N(59)}), 1);
    // Hour 24 is refused here, although an increment that reaches it simply carries into the next
    // day.
    EXPECT_EQ(CallForNumber("date_valid_datetime", {N(2020), N(2), N(29), N(24), N(0), N(0)}), 0);
}

TEST_F(DateBuiltinsTest, SpansComparisonsAndParts) {
    // The two values are 1.5 days apart and exact in binary. The spans ignore the order of their
    // arguments, and the smaller units follow from the days: 1.5 * 24 = 36 hours, 2160 minutes,
    // 129600 seconds.
    const double a = 44000.75, b = 43999.25;
    EXPECT_DOUBLE_EQ(CallForNumber("date_day_span", {N(a), N(b)}), 1.5);
    EXPECT_DOUBLE_EQ(CallForNumber("date_day_span", {N(b), N(a)}), 1.5);
    EXPECT_DOUBLE_EQ(CallForNumber("date_hour_span", {N(a), N(b)}), 36);
    EXPECT_DOUBLE_EQ(CallForNumber("date_minute_span", {N(a), N(b)}), 2160);
    EXPECT_DOUBLE_EQ(CallForNumber("date_second_span", {N(a), N(b)}), 129600);
    EXPECT_DOUBLE_EQ(CallForNumber("date_week_span", {N(7), N(0)}), 1);
    // Years and months use average lengths, not the calendar: a year is 365.25 days and a month a
    // twelfth of that, 30.4375 days.
    EXPECT_DOUBLE_EQ(CallForNumber("date_year_span", {N(365.25), N(0)}), 1);
    EXPECT_DOUBLE_EQ(CallForNumber("date_month_span", {N(365.25), N(0)}), 12);
    EXPECT_EQ(CallForNumber("date_compare_datetime", {N(a), N(b)}), 1);
    EXPECT_EQ(CallForNumber("date_compare_datetime", {N(b), N(a)}), -1);
    EXPECT_EQ(CallForNumber("date_compare_datetime", {N(a), N(a)}), 0);
    // NaN is neither equal to nor greater than the other date, and the answer is then -1, the same
    // as for an earlier date.
    EXPECT_EQ(CallForNumber("date_compare_datetime", {N(std::nan("")), N(a)}), -1);
    // Only the whole days are compared, and both are 44000. The time comparison below does the
    // opposite, setting 0.9 against 0.1 and leaving the days out.
    EXPECT_EQ(CallForNumber("date_compare_date", {N(44000.9), N(44000.1)}), 0);
    EXPECT_EQ(CallForNumber("date_compare_time", {N(44000.9), N(43000.1)}), 1);
    EXPECT_EQ(CallForNumber("date_date_of", {N(44000.75)}), 44000);
    EXPECT_DOUBLE_EQ(CallForNumber("date_time_of", {N(44000.75)}), 0.75);
    // The fraction keeps the sign of the date, since the whole part is cut toward zero. Rounding
    // down would give 0.75 here.
    EXPECT_DOUBLE_EQ(CallForNumber("date_time_of", {N(-2.25)}), -0.25);
}

TEST_F(DateBuiltinsTest, TextFormsFollowTheLocale) {
    // LC_ALL outranks the other locale variables, so the exact strings below hold whatever locale
    // the machine uses. The C locale pads a one-digit day with a space, hence the two spaces
    // before the 4.
    setenv("LC_ALL", "C", 1);
    const double d = DateTime(2021, 7, 4, 10, 20, 30);
    EXPECT_EQ(Text("date_time_string", {N(d)}), "10:20:30");
    EXPECT_EQ(Text("date_date_string", {N(d)}), "07/04/21");
    EXPECT_EQ(Text("date_datetime_string", {N(d)}), "Sun Jul  4 10:20:30 2021");
    unsetenv("LC_ALL");
}

TEST_F(DateBuiltinsTest, TheZoneSwitchAndThePresentMoment) {
    EXPECT_EQ(CallForNumber("date_get_timezone", {}), 1);
    // An ASSERT, because the next line calls through this pointer.
    ASSERT_NE(g_GameVariableHooks.timezone_is_utc, nullptr);
    EXPECT_TRUE(g_GameVariableHooks.timezone_is_utc());
    const double now = CallForNumber("date_current_datetime", {});
    // The clock is read twice, once by the builtin and once here, so the two may differ slightly.
    // Two seconds are allowed, written as a fraction of a day.
    EXPECT_NEAR(now, Date_FromSeconds(std::time(nullptr)), 2.0 / 86400);
    EXPECT_EQ(CallForNumber("date_current_date", {}), CallForNumber("date_current_time", {}))
        << "both the full moment";
    EXPECT_EQ(CallForNumber("date_is_today", {N(now)}), 1);
    EXPECT_EQ(CallForNumber("date_is_today", {N(now - 1)}), 0);
    EXPECT_EQ(CallForNumber("date_get_year", {N(now)}), Date_Now().tm_year + 1900);
    EXPECT_EQ(CallForNumber("date_set_timezone", {N(0)}), 0);
    EXPECT_EQ(CallForNumber("date_get_timezone", {}), 0);
    EXPECT_FALSE(g_GameVariableHooks.timezone_is_utc());
    // Under UTC a time made and read back keeps its hour in any zone.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    // The C library takes up a changed TZ at tzset. The rule puts standard time five hours behind
    // UTC, and four hours behind between March and November.
    tzset();
    // The zone setting is 0 at this point, so 10:00 is taken as local summer time and stored as
    // the moment 14:00 UTC. Switching the zone afterwards leaves the stored value alone and
    // changes only how it is read.
    const double local = DateTime(2021, 7, 4, 10);
    EXPECT_EQ(CallForNumber("date_get_hour", {N(local)}), 10);
    CallForNumber("date_set_timezone", {N(1)});
    EXPECT_EQ(CallForNumber("date_get_hour", {N(local)}), 14) << "10:00 in New York in summer is 14:00 UTC";
    // The time zone belongs to the whole process, so the variable is removed and tzset called
    // again before other tests run.
    unsetenv("TZ");
    tzset();
}

} // namespace
