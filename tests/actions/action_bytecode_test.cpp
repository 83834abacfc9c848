// Action calls as drag-and-drop objects compile them, in bytecode: a script
// run with the action's five arguments, and a relative setting that lasts
// to the end of the handler that made it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/support/bytecode_game.h"

namespace {

// Builds a one-room game whose object events are bytecode, runs it for one frame and reads back
// the variables those events left on the instance. The create event stores the sum a script
// returned and the speed after a relative change; the step event, running later on the same
// instance, stores the speed after an absolute one. The three results go into variables of
// different names, so a single pass through the game can check them together. The checks find the
// instance by the id the room gave it.
constexpr int32_t kThing = 100001;

const char* kSum = R"(
        push.v arg.0
        push.v arg.1
        add.v.v
        push.v arg.2
        add.v.v
        push.v arg.3
        add.v.v
        push.v arg.4
        add.v.v
        ret.v
)";

// total = action_execute_script(scr_sum, 1, 2, 3, 4, 5); then hspeed 3 and,
// relative, action_set_hspeed(2).
const char* kCreate = R"(
        .builtin hspeed
        push.e 5
        conv.i.v
        push.e 4
        conv.i.v
        push.e 3
        conv.i.v
        push.e 2
        conv.i.v
        push.e 1
        conv.i.v
        push.e 0
        conv.i.v
        call.i action_execute_script 6
        pop.v.v self.total
        push.e 3
        conv.i.v
        pop.v.v self.hspeed
        push.e 1
        conv.i.v
        call.i action_set_relative 1
        popz.v
        push.e 2
        conv.i.v
        call.i action_set_hspeed 1
        popz.v
        push.v self.hspeed
        pop.v.v self.after_create
)";

// action_set_hspeed(2) in the next handler: absolute again.
const char* kStep = R"(
        .builtin hspeed
        push.e 2
        conv.i.v
        call.i action_set_hspeed 1
        popz.v
        push.v self.hspeed
        pop.v.v self.after_step
)";

TEST(ActionBytecodeTest, ScriptsRunWithTheActionsArgumentsAndRelativeModeEndsWithItsHandler) {
    RunnerHooks_Reset();
    g_GameDataHooks = GameDataHooks{};
    BytecodeGame data{"zr_action_bytecode"};
    data.game.header.game_name = "actionbytecode";
    data.game.header.display_name = "Action bytecode";
    data.game.header.config_name = "Default";
    // The first script added has index 0, the value kCreate pushes last, right before the call.
    data.game.scripts.push_back({"scr_sum", data.Code("zal_Script_scr_sum", kSum)});
    data.game.objects.push_back(datapack::ObjectWithEvents(
        "oThing", {{ev_create, 0, data.Code("zal_Object_oThing_Create_0", kCreate)},
                   {ev_step, 0, data.Code("zal_Object_oThing_Step_0", kStep)}}));
    data.OneRoomWith(0, kThing);
    data.Write();
    {
        RunnerHarness harness({data.file, {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        EXPECT_EQ(BytecodeGame::Variable(kThing, "total").real, 15);
        // Relative mode adds: 3 + 2 = 5.
        EXPECT_EQ(BytecodeGame::Variable(kThing, "after_create").real, 5);
        // Had relative mode outlived the create event, this would be 5 + 2 = 7.
        EXPECT_EQ(BytecodeGame::Variable(kThing, "after_step").real, 2);
        harness.End();
    }
    RunnerHooks_Reset();
}

} // namespace
