// The date builtins in a tool-built game: registered by the engine's own
// start-up, and the current-time variables read in the zone they choose.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/value/rvalue.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;
using test_support::Str;

double Number(const char* name, test_support::Args args, CInstance* self) {
    RValue result = CallBuiltin(name, std::move(args), self);
    const double value = result.real;
    RValue_Free(&result);
    return value;
}

// Runs a one-room game whose one instance runs body in its Create event;
// false when the game does not start.
bool RunOnCreate(const char* name, probe_game::Body body) {
    probe_game::Game game(std::string("zr_") + name);
    game.description.header.game_name = "dates";
    const int32_t create = game.Code(std::string("zal_") + name, body);
    game.description.objects.push_back(datapack::ObjectWithEvents("oDates", {{ev_create, 0, create}}));
    datapack::Room room;
    room.name = "rmDates";
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms = {room};
    game.Write();
    RunnerHarness harness({game.file, {}});
    return harness.Start();
}

TEST(DateRunTest, BuiltinsAndCurrentTimeVariablesShareTheZone) {
    static double made = 0, day = 0, utc_hour = 0, variable_hour = 0, zone = -1;
    ASSERT_TRUE(RunOnCreate("date_run", [](CInstance* self) {
        Number("date_set_timezone", {RValue(1.0)}, self);
        zone = Number("date_get_timezone", {}, self);
        made =
            Number("date_create_datetime",
                   {RValue(2024.0), RValue(2.0), RValue(29.0), RValue(6.0), RValue(0.0), RValue(0.0)}, self);
        day = Number("date_get_day_of_year", {RValue(made)}, self);
        utc_hour = Number("date_get_hour", {RValue(Number("date_current_datetime", {}, self))}, self);
        variable_hour = Number("variable_global_get", {Str("current_hour")}, self);
        Number("date_set_timezone", {RValue(0.0)}, self);
    }));
    EXPECT_EQ(zone, 1);
    EXPECT_DOUBLE_EQ(made, 45351.25 + 0.5 / 86400);
    EXPECT_EQ(day, 60);
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    gmtime_r(&now, &fields);
    EXPECT_EQ(utc_hour, variable_hour);
    const bool hour_just_turned = fields.tm_min == 0 && fields.tm_sec < 10;
    EXPECT_TRUE(int(variable_hour) == fields.tm_hour || hour_just_turned) << "the variable reads UTC too";
}

// Years and months at the ends of the integer range make the date they
// name without overflowing a field: a year before 1900 is 1900 as any other,
// the lowest month is the same date a year of months later counted from the
// year before, and a year past the integer range breaks down to nothing.
TEST(DateRunTest, FieldsAtTheEndsOfTheIntegerRangeNameTheirDates) {
    static double before_1900 = 0, year_1899 = 0, lowest_month = 0, year_earlier = 0, its_year = 0,
                  its_month = 0, far_year = 0, far_month = 0;
    ASSERT_TRUE(RunOnCreate("date_range_run", [](CInstance* self) {
        Number("date_set_timezone", {RValue(1.0)}, self);
        const RValue zero(0.0), one(1.0);
        before_1900 =
            Number("date_create_datetime", {RValue(-2147483648.0), one, one, zero, zero, zero}, self);
        year_1899 = Number("date_create_datetime", {RValue(1899.0), one, one, zero, zero, zero}, self);
        lowest_month = Number("date_create_date", {RValue(2024.0), RValue(-2147483648.0), one}, self);
        year_earlier = Number("date_create_date", {RValue(2023.0), RValue(-2147483636.0), one}, self);
        its_year = Number("date_get_year", {RValue(lowest_month)}, self);
        its_month = Number("date_get_month", {RValue(lowest_month)}, self);
        // Mid-year of 2^31 + 999, inside the 1900 years the library still
        // breaks down.
        far_year = Number("date_get_year", {RValue(784351967403.0)}, self);
        far_month = Number("date_get_month", {RValue(784351967403.0)}, self);
        Number("date_set_timezone", {RValue(0.0)}, self);
    }));
    EXPECT_DOUBLE_EQ(before_1900, year_1899);
    EXPECT_DOUBLE_EQ(lowest_month, year_earlier);
    // 2^31 + 1 months before January 2024: 178,956,971 years less 3 months.
    EXPECT_EQ(its_year, 2024.0 - 178956971);
    EXPECT_EQ(its_month, 4);
    EXPECT_EQ(far_year, -1);
    EXPECT_EQ(far_month, -1);
}

} // namespace
