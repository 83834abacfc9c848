/*
 * Runs whole steps through Runner_Step and checks the order of the begin, alarm, normal and end
 * passes, and what a new instance or a room change does to the passes still to come. The fixture's
 * handlers log "subtype:instance", and its spawn and goto_from members switch on the side effects.
 */
#include <gtest/gtest.h>

#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/objects/event_install.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

class StepOrderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Step_Reset();
        world.AddObject(0);
        for (int32_t sub : {ev_step_begin, ev_step_normal, ev_step_end}) {
            world.On(0, ev_step, sub, [this, sub](CInstance* self, CInstance*) {
                // Ids count from 100001 here, so "0:2" is the normal step of the second instance.
                world.log.push_back(std::to_string(sub) + ":" + std::to_string(self->id - 100000));
                if (sub == ev_step_begin && spawn && self->id == 100001) world.Place(0);
                if (sub == ev_step_normal && self->id == goto_from) g_NewRoom = 4;
            });
        }
        world.On(0, ev_alarm, 0, [this](CInstance* self, CInstance*) {
            world.log.push_back("alarm:" + std::to_string(self->id - 100000));
        });
        ASSERT_TRUE(world.Prepare());
    }
    void TearDown() override { Step_Reset(); }

    // Declared before world, so it is constructed first and destroyed last.
    events_test::ScopedEventsInstall install;
    World world;
    bool spawn = false;
    int32_t goto_from = -1;
};

TEST_F(StepOrderTest, OneStepRunsBeginAlarmsStepAndEndInOrder) {
    spawn = true;
    world.Place(0)->alarm[0] = 1;
    Runner_Step();
    EXPECT_EQ(world.log, (std::vector<std::string>{"1:1", "alarm:1", "0:1", "0:2", "2:1", "2:2"}))
        << "the instance made in the begin step takes part from the next pass on";
}

TEST_F(StepOrderTest, RoomChangeInTheStepDropsTheRestOfThePassAndEndsTheStep) {
    world.Place(0);
    world.Place(0);
    goto_from = 100001;
    Runner_Step();
    // Neither "0:2" nor an end entry appears.
    EXPECT_EQ(world.log, (std::vector<std::string>{"1:1", "1:2", "0:1"}));
}

} // namespace
