// Calendar arithmetic of the script Date library: time values (milliseconds
// since 1970-01-01 00:00 UTC, as doubles) to year, month and day and back, in
// the proleptic Gregorian calendar. Every function that rejects its input
// (a NaN or infinite argument) returns NaN, the Date library's NaN with every
// payload bit set.
#pragma once

constexpr double kMsPerDay = 86400000.0;
// The largest magnitude of a valid time value.
constexpr double kMaxTimeValue = 8.64e15;

// Day number of 1 January of year y (floor(y) for the time form).
double JS_DayFromYear(double y);
double JS_TimeFromYear(double y);
// 365 or 366.
double JS_DaysInYear(double y);
// The largest year whose start is not after t.
double JS_YearFromTime(double t);
// 0..11; -1 when t is not a time value.
double JS_MonthFromTime(double t);
// 1..31.
double JS_DateFromTime(double t);

// Milliseconds within a day of floor(h):floor(m):floor(s).floor(ms).
double JS_MakeTime(double hour, double minute, double second, double ms);
// Day number of a year, a month (any integer: whole years carry over) and a
// day of month (1 is the first; others count on from it).
double JS_MakeDay(double year, double month, double date);
double JS_MakeDate(double day, double time);
// floor(t) within ±kMaxTimeValue, else NaN.
double JS_TimeClip(double t);
