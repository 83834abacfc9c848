// An instance's `layer` variable in a tool-built game with two instance
// layers: it reads the layer the instance is on, and writing it moves the
// instance (onto no layer for an id the room does not have).
#include <gtest/gtest.h>

#include "engine/core/value/rvalue.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/builtin_values.h"

namespace {

using test_support::Str;
double Number(const char* name, test_support::Args args, CInstance* self) {
    return test_support::CallNumber(name, std::move(args), self);
}

TEST(LayerVariableTest, ReadsTheInstancesLayerAndMovesItWhenWritten) {
    // Static, so the handler can fill these without captures and the test body can read them once
    // Start returns. If the Create event never ran, all would stay 0 and the checks for 1 and -1
    // below would fail.
    static double a = 0, b = 0, first = 0, moved = 0, on_b = 0, on_a = 0, nowhere = 0;
    probe_game::Game game("zr_layer_variable");
    game.description.header.game_name = "layers";
    const int32_t create = game.Code("zal_layer_probe", [](CInstance* self) {
        // The id the room gives its one instance below, so the handler reads and writes its own
        // `layer` by id.
        const RValue id(100001.0);
        a = Number("layer_get_id", {Str("Front")}, self);
        b = Number("layer_get_id", {Str("Back")}, self);
        first = Number("variable_instance_get", {id, Str("layer")}, self);
        Number("variable_instance_set", {id, Str("layer"), RValue(b)}, self);
        moved = Number("variable_instance_get", {id, Str("layer")}, self);
        on_b = Number("layer_has_instance", {RValue(b), id}, self);
        on_a = Number("layer_has_instance", {RValue(a), id}, self);
        // 4321 matches neither layer of the room, so this write takes the instance off Back
        // without putting it on another layer.
        Number("variable_instance_set", {id, Str("layer"), RValue(4321.0)}, self);
        nowhere = Number("variable_instance_get", {id, Str("layer")}, self);
    });
    game.description.objects.push_back(datapack::ObjectWithEvents("oProbe", {{ev_create, 0, create}}));
    datapack::Room room;
    room.name = "rmLayers";
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    datapack::RoomLayer front;
    front.name = "Front";
    front.id = 1;
    front.depth = 0;
    // Only Front lists the instance, so it starts there and being found on Back can only come from
    // the write.
    front.instances = {100001};
    datapack::RoomLayer back;
    back.name = "Back";
    back.id = 2;
    back.depth = 100;
    room.layers = {front, back};
    game.description.rooms = {room};
    game.Write();

    RunnerHarness harness({game.file, {}});
    ASSERT_TRUE(harness.Start());
    // Stops here on a failed lookup: with a and b both negative, the equality checks below could
    // hold without any layer being involved.
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(first, a);
    EXPECT_EQ(moved, b);
    EXPECT_EQ(on_b, 1);
    EXPECT_EQ(on_a, -1);
    EXPECT_EQ(nowhere, -1) << "no layer of that id: the instance is on none";
}

} // namespace
