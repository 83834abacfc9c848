// The date builtins in a tool-built game: registered by the engine's own
// start-up, and the current-time variables read in the zone they choose.
#include <ctime>

#include <gtest/gtest.h>

#include "engine/core/value/rvalue.h"
#include "engine/runner/testing/test_harness.h"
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

TEST(DateRunTest, BuiltinsAndCurrentTimeVariablesShareTheZone) {
    static double made = 0, day = 0, utc_hour = 0, variable_hour = 0, zone = -1;
    probe_game::Game game("zr_date_run");
    game.description.header.game_name = "dates";
    const int32_t create = game.Code("zal_dates", [](CInstance* self) {
        Number("date_set_timezone", {RValue(1.0)}, self);
        zone = Number("date_get_timezone", {}, self);
        made = Number("date_create_datetime",
                      {RValue(2024.0), RValue(2.0), RValue(29.0), RValue(6.0), RValue(0.0), RValue(0.0)}, self);
        day = Number("date_get_day_of_year", {RValue(made)}, self);
        utc_hour = Number("date_get_hour", {RValue(Number("date_current_datetime", {}, self))}, self);
        variable_hour = Number("variable_global_get", {Str("current_hour")}, self);
        Number("date_set_timezone", {RValue(0.0)}, self);
    });
    game.description.objects.push_back(datapack::ObjectWithEvents("oDates", {{ev_create, 0, create}}));
    datapack::Room room;
    room.name = "rmDates";
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms = {room};
    game.Write();

    RunnerHarness harness({game.file, {}});
    ASSERT_TRUE(harness.Start());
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

} // namespace
