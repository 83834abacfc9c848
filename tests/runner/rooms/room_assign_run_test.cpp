// room_assign called from a Step event while the step pass walks the
// instances of the assigning object, in a running game.
#include <gtest/gtest.h>

#include <memory>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/testing/test_harness.h"
#include "tests/support/bytecode_game.h"

namespace {

constexpr int32_t kRunning = 100001;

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
    game.header.game_name = "room_assign_run";
    game.header.display_name = "Room assign run";
    game.header.config_name = "Default";
    datapack::Object assigner = datapack::ObjectWithEvents(
        "oAssigner", {{ev_step, 0, data.Code("zal_Object_oAssigner_Step_0", kAssign)}});
    game.objects.push_back(assigner);
    for (const char* name : {"rmStart", "rmSource"}) {
        datapack::Room room;
        room.name = name;
        datapack::RoomInstance instance;
        instance.object = 0;
        instance.id = game.rooms.empty() ? kRunning : kRunning + 1;
        room.instances.push_back(instance);
        game.rooms.push_back(room);
    }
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

} // namespace
