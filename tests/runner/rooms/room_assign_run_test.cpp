// room_assign called from a Step event while the step pass walks the
// instances of the assigning object, in a running game.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/support/bytecode_game.h"

namespace {

constexpr int32_t kRunning = 100001;

// Two rooms, rmStart and rmSource, each with one instance of object 0
// (ids kRunning and kRunning + 1), and the header's names.
void DescribeGame(datapack::GameDescription& game, const char* name) {
    game.header.game_name = name;
    game.header.display_name = name;
    game.header.config_name = "Default";
    for (const char* room_name : {"rmStart", "rmSource"}) {
        datapack::Room room;
        room.name = room_name;
        datapack::RoomInstance instance;
        instance.object = 0;
        instance.id = game.rooms.empty() ? kRunning : kRunning + 1;
        room.instances.push_back(instance);
        game.rooms.push_back(room);
    }
}

// room_assign(0, 1), then self.stepped = 1 (only written: the assigned
// resources' instances never ran a Create event).
const char* kAssign = R"(
        push.e 1
        conv.i.v
        push.e 0
        conv.i.v
        call.i room_assign 2
        popz.v
        push.e 1
        conv.i.v
        pop.v.v self.stepped
)";

// The assigned resource's instances are made at once and join their
// object's instance list, right behind the running instance that assigned
// them: the next assignment replaces that resource while the step pass is
// about to visit them.
TEST(RoomAssignRunTest, AssigningFromAStepEventLeavesThePassItsNextInstances) {
    RunnerHooks_Reset();
    BytecodeGame data{"zr_room_assign_run"};
    datapack::GameDescription& game = data.game;
    DescribeGame(game, "room_assign_run");
    datapack::Object assigner = datapack::ObjectWithEvents(
        "oAssigner", {{ev_step, 0, data.Code("zal_Object_oAssigner_Step_0", kAssign)}});
    game.objects.push_back(assigner);
    data.Write();

    auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(4), 4);
    EXPECT_TRUE(harness->Running());
    EXPECT_EQ(BytecodeGame::Variable(kRunning, "stepped").real, 1);
    EXPECT_STREQ(Room_Name(0), "rmStart") << "the assigned resource keeps the target's name";
    EXPECT_EQ(Room_Data(0)->active.count, 1) << "the latest assignment's instance";
    harness.reset();
    RunnerHooks_Reset();
}

// The assigned resource's instance is in its object's lists and the id map,
// so a script can change its depth while another room runs. In data without
// layers a depth change re-sorts the running room's list: the resource's
// instance must stay where it is, not be linked into the running room as
// well (the resource's list then held it after it was freed at shut-down).
TEST(RoomAssignRunTest, ADepthChangeOfAnAssignedResourcesInstanceLeavesItInItsResource) {
    RunnerHooks_Reset();
    BytecodeGame data{"zr_room_assign_depth"};
    datapack::GameDescription& game = data.game;
    DescribeGame(game, "room_assign_depth");
    game.header.major_version = 1; // data without layers
    game.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
    data.Write();

    auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);
    RValue none = test_support::CallBuiltin("room_assign", {RValue(0.0), RValue(1.0)});
    RValue_Free(&none);
    ASSERT_EQ(Room_Data(0)->active.count, 1);
    CInstance* assigned = Room_Data(0)->active.head;
    none = test_support::CallBuiltin(
        "variable_instance_set", {RValue(double(assigned->id)), test_support::Str("depth"), RValue(-50.0)});
    RValue_Free(&none);
    ASSERT_EQ(harness->StepFrames(2), 2);
    EXPECT_EQ(g_RunRoom->active.count, 1) << "the running room has its own instance only";
    EXPECT_EQ(g_RunRoom->active.head->id, kRunning);
    EXPECT_EQ(Room_Data(0)->active.head, assigned);
    EXPECT_EQ(assigned->room_list, &Room_Data(0)->active);
    harness.reset();
    RunnerHooks_Reset();
}

// With layers, the resource's instance stands on its resource's layers. A
// depth change, a write of its `layer` or layer_add_instance must leave it
// there: bound to the running room's layers, it left an element behind that
// the next frame drew after the resource (replaced by the next assignment)
// had freed the instance.
TEST(RoomAssignRunTest, LayerChangesOfAnAssignedResourcesInstanceLeaveTheRunningRoomsLayers) {
    RunnerHooks_Reset();
    BytecodeGame data{"zr_room_assign_layers"};
    datapack::GameDescription& game = data.game;
    DescribeGame(game, "room_assign_layers");
    game.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
    data.Write();

    auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);
    const auto call = [](const char* name, test_support::Args args) {
        RValue r = test_support::CallBuiltin(name, std::move(args));
        const double v = r.Kind() == VALUE_REAL ? r.real : -1;
        RValue_Free(&r);
        return v;
    };
    const double layer = call("layer_create", {RValue(10.0)});
    for (int round = 0; round < 3; ++round) {
        call("room_assign", {RValue(0.0), RValue(1.0)});
        ASSERT_EQ(Room_Data(0)->active.count, 1);
        const double id = Room_Data(0)->active.head->id;
        switch (round) {
        case 0:
            call("variable_instance_set", {RValue(id), test_support::Str("depth"), RValue(-50.0)});
            break;
        case 1:
            call("variable_instance_set", {RValue(id), test_support::Str("layer"), RValue(layer)});
            break;
        case 2:
            call("layer_add_instance", {RValue(layer), RValue(id)});
            break;
        }
        ASSERT_EQ(harness->StepFrames(1), 1) << round; // a depth change is applied at the frame's end
        const CLayer* running = CLayerManager::GetLayerFromID(g_RunRoom, int32_t(layer));
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(running->count, 0) << round;
        EXPECT_EQ(CLayerManager::Maps(g_RunRoom).instances.FindValue(int32_t(id)), nullptr) << round;
        EXPECT_EQ(g_RunRoom->active.count, 1) << round;
    }
    // The last assignment's resource is replaced at the next frame's start;
    // the frame draws the running room's layers after that.
    call("room_assign", {RValue(0.0), RValue(1.0)});
    ASSERT_EQ(harness->StepFrames(2), 2);
    EXPECT_TRUE(harness->Running());
    harness.reset();
    RunnerHooks_Reset();
}

// An assigned resource's instance runs its events through its object's list,
// so its own code can change its object. The change relinks it in its
// object's lists only: linked into the running room as well, it was freed
// with the running room at the game's end while its resource still held it.
TEST(RoomAssignRunTest, AnObjectChangeOfAnAssignedResourcesInstanceLeavesItInItsResource) {
    RunnerHooks_Reset();
    BytecodeGame data{"zr_room_assign_change"};
    datapack::GameDescription& game = data.game;
    DescribeGame(game, "room_assign_change");
    game.header.option_flags |= 0x8000; // the collector frees retired instances
    game.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
    game.objects.push_back(datapack::ObjectWithEvents("oOther", {}));
    data.Write();

    auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);
    RValue none = test_support::CallBuiltin("room_assign", {RValue(0.0), RValue(1.0)});
    RValue_Free(&none);
    ASSERT_EQ(harness->StepFrames(1), 1);
    ASSERT_EQ(Room_Data(0)->active.count, 1);
    CInstance* assigned = Room_Data(0)->active.head;
    none = test_support::CallBuiltin("instance_change", {RValue(1.0), RValue(1.0)}, assigned);
    RValue_Free(&none);
    ASSERT_EQ(harness->StepFrames(2), 2);
    EXPECT_EQ(assigned->object_index, 1);
    EXPECT_EQ(assigned->room_list, &Room_Data(0)->active);
    EXPECT_EQ(Room_Data(0)->active.head, assigned);
    EXPECT_EQ(g_RunRoom->active.count, 1) << "the running room has its own instance only";
    EXPECT_EQ(g_RunRoom->active.head->id, kRunning);
    harness.reset();
    RunnerHooks_Reset();
}

// Entering an assigned room copies its resource's live instances, each with
// an id of its own, and the resource's layers, whose elements name the
// resource's instances. The copies take those elements: bound by the old id,
// the running room's layer held the resource's instance, and once the next
// assignment freed the resource the frame drew a freed instance.
TEST(RoomAssignRunTest, EnteringAnAssignedRoomBindsItsLayersToItsOwnInstances) {
    RunnerHooks_Reset();
    BytecodeGame data{"zr_room_assign_enter"};
    datapack::GameDescription& game = data.game;
    DescribeGame(game, "room_assign_enter");
    game.header.option_flags |= 0x8000; // the collector frees retired instances
    for (datapack::Room& room : game.rooms) {
        datapack::RoomLayer layer;
        layer.name = "Instances";
        layer.id = 1;
        layer.instances = {room.instances[0].id};
        room.layers = {layer};
    }
    game.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
    data.Write();

    auto harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(1), 1);
    const auto call = [](const char* name, test_support::Args args) {
        RValue r = test_support::CallBuiltin(name, std::move(args));
        RValue_Free(&r);
    };
    call("room_assign", {RValue(1.0), RValue(0.0)});
    ASSERT_EQ(Room_Data(1)->active.count, 1);
    const CInstance* resource_instance = Room_Data(1)->active.head;
    call("room_goto", {RValue(1.0)});
    ASSERT_EQ(harness->StepFrames(1), 1);
    ASSERT_EQ(g_CurrentRoom, 1);
    CLayer* layer = CLayerManager::GetLayerFromID(g_RunRoom, 1);
    ASSERT_NE(layer, nullptr);
    int32_t bound = 0;
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        const auto* ie = LayerElement_As<CLayerInstanceElement>(e);
        if (ie == nullptr || ie->instance == nullptr) continue;
        ++bound;
        EXPECT_NE(ie->instance, resource_instance) << "the resource's own instance";
        EXPECT_EQ(ie->instance->room_list, &g_RunRoom->active);
    }
    EXPECT_EQ(bound, g_RunRoom->active.count) << "every instance of the room on its layer";
    // The resource is replaced and freed at the next frame's start; the
    // frames after it draw the running room's layers.
    call("room_assign", {RValue(1.0), RValue(0.0)});
    ASSERT_EQ(harness->StepFrames(3), 3);
    EXPECT_TRUE(harness->Running());
    harness.reset();
    RunnerHooks_Reset();
}

} // namespace
