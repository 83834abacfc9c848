// The date builtins: calendar arithmetic on day-count doubles through the C
// library's time conversions.
#include "engine/runner/builtins/date_builtins.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <locale.h>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/rvalue.h"

namespace {

constexpr double kUnixEpochDay = 25569.0; // 1 January 1970 in days since 30 December 1899
constexpr double kSecondsPerDay = 86400.0;
constexpr int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool g_UseLocalTime = true;

bool LeapYear(int32_t year) {
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

int32_t DaysInMonth(int32_t month, int32_t year) { // month 1..12
    return month == 2 && LeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

// Seconds from the start of the year to the given moment; 0 for a negative
// year.
int64_t SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second) {
    if (year < 0) return 0;
    int64_t days = day - 1;
    for (int32_t m = 1; m < month && m <= 12; ++m)
        days += DaysInMonth(m, year);
    return days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
}

bool BreakDownIn(double date, bool local, std::tm* fields) {
    const std::time_t seconds = std::time_t(Date_ToSeconds(date));
    if ((local ? localtime_r(&seconds, fields) : gmtime_r(&seconds, fields)) == nullptr) return false;
    // The library holds years up to 1900 past the integer range in its year
    // field; every reader adds the 1900 back, so those fail here too.
    return fields->tm_year <= INT32_MAX - 1900;
}

// Fields to seconds in the chosen zone (or UTC); false when the library
// cannot represent the moment.
bool MakeSeconds(std::tm* fields, bool local, int64_t* seconds) {
    errno = 0;
    const std::time_t s = local ? std::mktime(fields) : timegm(fields);
    *seconds = s;
    return !(s == std::time_t(-1) && errno != 0);
}

// A date made from fields; a moment the library cannot represent is
// reported and taken as -1 seconds.
double MakeDate(std::tm fields) {
    fields.tm_isdst = -1;
    int64_t seconds = 0;
    if (!MakeSeconds(&fields, g_UseLocalTime, &seconds)) {
        QbError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        seconds = -1;
    }
    return Date_FromSeconds(seconds);
}

std::tm Fields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    // The year and month fields count from 1900 and from 0, computed in 64
    // bits: a year that the field cannot hold stays at its end, and for the
    // lowest month one year of months goes into the year, the same date.
    int64_t years = int64_t(year) - 1900;
    int64_t months = int64_t(month) - 1;
    if (months < INT32_MIN) months += 12, --years;
    std::tm fields{};
    fields.tm_year = int(std::clamp<int64_t>(years, INT32_MIN, INT32_MAX));
    fields.tm_mon = int(months);
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return fields;
}

bool ValidDate(int32_t year, int32_t month, int32_t day) {
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
    return uint32_t(hour) <= 23 && uint32_t(minute) <= 59 && uint32_t(second) <= 59;
}

// Stores a 64-bit field value in an int field; false when it does not fit.
bool StoreField(int64_t value, int* field) {
    if (value < INT_MIN || value > INT_MAX) return false;
    *field = int(value);
    return true;
}

// Adds an amount to one field of a broken-down date without overflowing it:
// whole days of a time field are carried into the day of the month and whole
// years of the month into the year, as the normalisation would carry them.
// False when the date leaves what the fields can hold.
bool AddToField(std::tm* fields, int std::tm::*field, int64_t amount) {
    int64_t per_carry = 0;
    int* carried_into = nullptr;
    if (field == &std::tm::tm_sec) per_carry = 86400, carried_into = &fields->tm_mday;
    if (field == &std::tm::tm_min) per_carry = 1440, carried_into = &fields->tm_mday;
    if (field == &std::tm::tm_hour) per_carry = 24, carried_into = &fields->tm_mday;
    if (field == &std::tm::tm_mon) per_carry = 12, carried_into = &fields->tm_year;
    int64_t value = int64_t(fields->*field) + amount;
    if (carried_into == nullptr) return StoreField(value, &(fields->*field));
    int64_t carry = value / per_carry;
    value %= per_carry;
    if (value < 0) value += per_carry, --carry;
    fields->*field = int(value);
    return StoreField(int64_t(*carried_into) + carry, carried_into);
}

// date_inc_*: the date broken down in UTC, the field moved on and the result
// normalised; -1 when the date cannot be broken down or the result cannot be
// represented.
template <int std::tm::*Field, int Scale> void Increment(RValue& result, const RValue* args) {
    std::tm fields{};
    if (!BreakDownIn(QbGetReal(args, 0), false, &fields)) return QbSetReal(result, -1);
    if (!AddToField(&fields, Field, int64_t(QbGetInt32(args, 1)) * Scale)) return QbSetReal(result, -1);
    int64_t seconds = 0;
    if (!MakeSeconds(&fields, false, &seconds)) return QbSetReal(result, -1);
    QbSetReal(result, Date_FromSeconds(seconds));
}

// A broken-down field of the date, or the failure value.
template <typename Read> void Field(RValue& result, const RValue* args, double failure, Read read) {
    std::tm fields{};
    if (!Date_BreakDown(QbGetReal(args, 0), &fields)) return QbSetReal(result, failure);
    QbSetReal(result, read(fields));
}

int64_t SecondsIntoYear(const std::tm& f) {
    return SecondsIntoYear(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
}

void Span(RValue& result, const RValue* args, double scale) {
    QbSetReal(result, std::fabs(QbGetReal(args, 0) - QbGetReal(args, 1)) * scale);
}

double Compare(double a, double b) {
    if (a == b) return 0;
    return a > b ? 1 : -1; // unordered values give -1
}

double Fraction(double value) {
    double whole = 0;
    return std::modf(value, &whole);
}

// The broken-down date formatted in the user's locale; "invalid time" when
// it cannot be broken down.
void Format(RValue& result, const RValue* args, const char* format) {
    std::tm fields{};
    if (!Date_BreakDown(QbGetReal(args, 0), &fields)) return RValue_SetString(&result, "invalid time");
    locale_t user = newlocale(LC_ALL_MASK, "", locale_t(0));
    if (user == locale_t(0)) user = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char text[1024] = {0};
    if (user != locale_t(0)) {
        strftime_l(text, sizeof text, format, &fields, user);
        freelocale(user);
    } else {
        std::strftime(text, sizeof text, format, &fields);
    }
    RValue_SetString(&result, text);
}

} // namespace

// ---- Conversions ---------------------------------------------------------------------

double Date_FromSeconds(int64_t seconds) {
    return (double(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDay;
}

int64_t Date_ToSeconds(double date) {
    const double seconds = std::fabs(date - kUnixEpochDay) <= 0.0001
                               ? date * kSecondsPerDay
                               : (date - kUnixEpochDay) * kSecondsPerDay;
    // Beyond the 64-bit range (or not a number) the seconds saturate, which
    // no calendar conversion accepts.
    if (!(seconds > -9.2e18)) return INT64_MIN;
    if (seconds >= 9.2e18) return INT64_MAX;
    // Rounded down, so that the half second a date carries keeps a moment
    // before 1970 on its own second too.
    return int64_t(std::floor(seconds));
}

bool Date_BreakDown(double date, std::tm* fields) {
    return BreakDownIn(date, g_UseLocalTime, fields);
}

std::tm Date_Now() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    if (g_UseLocalTime)
        localtime_r(&now, &fields);
    else
        gmtime_r(&now, &fields);
    return fields;
}

bool Date_UsesLocalTime() {
    return g_UseLocalTime;
}

void Date_ResetTimezone() {
    g_UseLocalTime = true;
}

// ---- Builtins ------------------------------------------------------------------------

void F_DateCurrentDateTime(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Date_FromSeconds(int64_t(std::time(nullptr))));
}

void F_DateCreateDateTime(ZR_BUILTIN_ARGS) {
    std::tm fields = Fields(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                            QbGetInt32(args, 3), QbGetInt32(args, 4), QbGetInt32(args, 5));
    if (fields.tm_year < 0) fields.tm_year = 0;
    QbSetReal(result, MakeDate(fields));
}

void F_DateCreateDate(ZR_BUILTIN_ARGS) {
    QbSetReal(result,
              MakeDate(Fields(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2), 0, 0, 0)));
}

// A pure time is that time on day 0 of the date scale, 30 December 1899.
void F_DateCreateTime(ZR_BUILTIN_ARGS) {
    QbSetReal(result,
              MakeDate(Fields(1899, 12, 30, QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2))));
}

void F_DateValidDateTime(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ValidDate(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2)) &&
                          ValidTime(QbGetInt32(args, 3), QbGetInt32(args, 4), QbGetInt32(args, 5)));
}

void F_DateValidDate(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ValidDate(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2)));
}

void F_DateValidTime(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ValidTime(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2)));
}

void F_DateIncYear(ZR_BUILTIN_ARGS) {
    Increment<&std::tm::tm_year, 1>(result, args);
}
void F_DateIncMonth(ZR_BUILTIN_ARGS) {
    Increment<&std::tm::tm_mon, 1>(result, args);
}
void F_DateIncWeek(ZR_BUILTIN_ARGS) {
    Increment<&std::tm::tm_mday, 7>(result, args);
}
void F_DateIncDay(ZR_BUILTIN_ARGS) {
    Increment<&std::tm::tm_mday, 1>(result, args);
}
void F_DateIncHour(ZR_BUILTIN_ARGS) {
    Increment<&std::tm::tm_hour, 1>(result, args);
}
void F_DateIncMinute(ZR_BUILTIN_ARGS) {
    Increment<&std::tm::tm_min, 1>(result, args);
}
void F_DateIncSecond(ZR_BUILTIN_ARGS) {
    Increment<&std::tm::tm_sec, 1>(result, args);
}

void F_DateGetYear(ZR_BUILTIN_ARGS) {
    Field(result, args, -1, [](const std::tm& f) { return f.tm_year + 1900; });
}
void F_DateGetMonth(ZR_BUILTIN_ARGS) {
    Field(result, args, -1, [](const std::tm& f) { return f.tm_mon + 1; });
}
void F_DateGetDay(ZR_BUILTIN_ARGS) {
    Field(result, args, -1, [](const std::tm& f) { return f.tm_mday; });
}
void F_DateGetHour(ZR_BUILTIN_ARGS) {
    Field(result, args, -1, [](const std::tm& f) { return f.tm_hour; });
}
void F_DateGetMinute(ZR_BUILTIN_ARGS) {
    Field(result, args, -1, [](const std::tm& f) { return f.tm_min; });
}
void F_DateGetSecond(ZR_BUILTIN_ARGS) {
    Field(result, args, -1, [](const std::tm& f) { return f.tm_sec; });
}
void F_DateGetWeekday(ZR_BUILTIN_ARGS) {
    Field(result, args, -1, [](const std::tm& f) { return f.tm_wday; });
}
void F_DateGetWeek(ZR_BUILTIN_ARGS) {
    Field(result, args, -1, [](const std::tm& f) { return (f.tm_yday + 1) / 7; });
}
void F_DateGetDayOfYear(ZR_BUILTIN_ARGS) {
    Field(result, args, 0, [](const std::tm& f) { return f.tm_yday + 1; });
}
void F_DateGetHourOfYear(ZR_BUILTIN_ARGS) {
    Field(result, args, 0, [](const std::tm& f) { return double(SecondsIntoYear(f) / 3600); });
}
void F_DateGetMinuteOfYear(ZR_BUILTIN_ARGS) {
    Field(result, args, 0, [](const std::tm& f) { return double(SecondsIntoYear(f) / 60); });
}
void F_DateGetSecondOfYear(ZR_BUILTIN_ARGS) {
    Field(result, args, 0, [](const std::tm& f) { return double(SecondsIntoYear(f)); });
}

void F_DateYearSpan(ZR_BUILTIN_ARGS) {
    Span(result, args, 0.0027378507871321013);
}
void F_DateMonthSpan(ZR_BUILTIN_ARGS) {
    Span(result, args, 0.03285420944558522);
}
void F_DateWeekSpan(ZR_BUILTIN_ARGS) {
    Span(result, args, 0.14285714285714285);
}
void F_DateDaySpan(ZR_BUILTIN_ARGS) {
    Span(result, args, 1);
}
void F_DateHourSpan(ZR_BUILTIN_ARGS) {
    Span(result, args, 24);
}
void F_DateMinuteSpan(ZR_BUILTIN_ARGS) {
    Span(result, args, 1440);
}
void F_DateSecondSpan(ZR_BUILTIN_ARGS) {
    Span(result, args, kSecondsPerDay);
}

void F_DateCompareDateTime(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Compare(QbGetReal(args, 0), QbGetReal(args, 1)));
}
void F_DateCompareDate(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Compare(QbGetInt32(args, 0), QbGetInt32(args, 1)));
}
void F_DateCompareTime(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Compare(Fraction(QbGetReal(args, 0)), Fraction(QbGetReal(args, 1))));
}
void F_DateDateOf(ZR_BUILTIN_ARGS) {
    QbSetReal(result, QbGetInt32(args, 0));
}
void F_DateTimeOf(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Fraction(QbGetReal(args, 0)));
}

void F_DateDateTimeString(ZR_BUILTIN_ARGS) {
    Format(result, args, "%c");
}
void F_DateDateString(ZR_BUILTIN_ARGS) {
    Format(result, args, "%x");
}
void F_DateTimeString(ZR_BUILTIN_ARGS) {
    Format(result, args, "%X");
}

void F_DateDaysInMonth(ZR_BUILTIN_ARGS) {
    Field(result, args, 0, [](const std::tm& f) { return DaysInMonth(f.tm_mon + 1, f.tm_year + 1900); });
}
void F_DateDaysInYear(ZR_BUILTIN_ARGS) {
    Field(result, args, 365, [](const std::tm& f) { return LeapYear(f.tm_year + 1900) ? 366 : 365; });
}
void F_DateLeapYear(ZR_BUILTIN_ARGS) {
    Field(result, args, 0, [](const std::tm& f) { return LeapYear(f.tm_year + 1900) ? 1 : 0; });
}
void F_DateIsToday(ZR_BUILTIN_ARGS) {
    std::tm fields{};
    if (!Date_BreakDown(QbGetReal(args, 0), &fields)) return QbSetReal(result, 0);
    const std::tm now = Date_Now();
    QbSetReal(result,
              fields.tm_year == now.tm_year && fields.tm_mon == now.tm_mon && fields.tm_yday == now.tm_yday);
}

void F_DateSetTimezone(ZR_BUILTIN_ARGS) {
    g_UseLocalTime = QbGetInt32(args, 0) == 0;
    QbSetReal(result, 0);
}
void F_DateGetTimezone(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_UseLocalTime ? 0 : 1);
}

const BuiltinRow kDateBuiltinRows[] = {
#include "engine/runner/builtins/date_builtin_table.inc"
};
const size_t kDateBuiltinRowCount = sizeof kDateBuiltinRows / sizeof kDateBuiltinRows[0];
