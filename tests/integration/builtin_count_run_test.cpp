// The argument counts a builtin takes, on the call path of a tool-built
// game's compiled code: more arguments than declared reach the builtin,
// which reads the ones it declares; fewer are refused with a message and
// the builtin does not run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/rvalue.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;

TEST(BuiltinCountRunTest, MoreArgumentsThanDeclaredAreReadAsTheDeclaredOnes) {
    static double more = 0, exact = 0;
    static RValue fewer;
    static std::vector<std::string> errors;
    errors.clear();
    probe_game::Game game("zr_builtin_count_run");
    game.description.header.game_name = "counts";
    const int32_t create = game.Code("zal_builtin_count_run", [](CInstance* self) {
        const QbErrorHandler previous = QbError_SetHandler([](const char* m) { errors.push_back(m); });
        more = CallBuiltin("abs", {RValue(-3.0), RValue(-7.0)}, self).real; // abs declares one
        exact = CallBuiltin("abs", {RValue(-3.0)}, self).real;
        fewer = CallBuiltin("point_distance", {RValue(0.0), RValue(0.0), RValue(3.0)}, self);
        QbError_SetHandler(previous);
    });
    game.description.objects.push_back(datapack::ObjectWithEvents("oCounts", {{ev_create, 0, create}}));
    datapack::Room room;
    room.name = "rmCounts";
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms = {room};
    game.Write();
    RunnerHarness harness({game.file, {}});
    ASSERT_TRUE(harness.Start());

    EXPECT_EQ(more, 3);
    EXPECT_EQ(exact, 3);
    EXPECT_EQ(fewer.Kind(), VALUE_UNDEFINED) << "not run";
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "point_distance() - wrong number of arguments (3 given, 4 expected)"}));
}

} // namespace
