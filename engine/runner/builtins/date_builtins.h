// Dates for games: a date is a double counting days since 30 December 1899
// 00:00, the time of day as its fraction. Calendar fields are those of the C
// library's broken-down time, in the zone date_set_timezone chose (local time
// until then); the date_inc_ builtins always work in UTC.
#pragma once

#include <cstdint>
#include <ctime>

#include "engine/core/builtins/builtin_rows.h"

#define ZR_BUILTIN_TABLE "engine/runner/builtins/date_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

// Unix seconds to a date: (s + 0.5) / 86400 + 25569.
double Date_FromSeconds(int64_t seconds);
// A date to Unix seconds, rounded down; a date within 0.0001 of
// 1 January 1970 is taken as d x 86400 seconds.
int64_t Date_ToSeconds(double date);
// The date broken down in the chosen zone; false when the C library cannot
// represent it.
bool Date_BreakDown(double date, std::tm* fields);
// The present moment broken down in the chosen zone.
std::tm Date_Now();

bool Date_UsesLocalTime();
// Back to local time, as at start.
void Date_ResetTimezone();
// The date builtins' rows.
extern const BuiltinRow kDateBuiltinRows[];
extern const size_t kDateBuiltinRowCount;
