/*
 * Exercises timelines: moments that run as the position passes them, moments run one by one, and
 * edits to a timeline and to the timeline table. The parameterized test drives a placed instance
 * through Run_Timelines and compares a log of step and moment time with the expected one. World
 * supplies the game state and turns lambdas into code that moments can run. Timelines registered
 * with TimeLine_Set are reached by index, while the editing test works on local CTimeLine objects.
 */
#include <gtest/gtest.h>

#include "engine/core/object/script.h"
#include "tests/core/support/code_image_builder.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

// One run over moments at 0, 10 and 20. A moving step runs the moments from the old position up
// to, but not including, the new one: from 9 at speed 2 the step to 11 runs 10, and from 0 at
// speed 1 the moment at 20 waits for step 21.
struct TimelineCase {
    const char* name;
    float position;
    float speed;
    bool loops;
    int32_t steps;
    std::vector<std::string> runs; // "step:moment time"
    float final_position;
    // The default 0 matches no step, since steps count from 1.
    int32_t speed_zero_after = 0; // steps after which the speed becomes 0
    float previous_position = 0;  // the previous position before the first step
    float moment10_sets = -1;     // the moment at 10 sets the position to this (when >= 0)
};

class TimelineRunTest : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(TimelineRunTest, RunsTheMomentsPassedOver) {
    const TimelineCase& c = GetParam();
    World world;
    world.AddObject(0);
    ASSERT_TRUE(world.Prepare());
    CInstance* i = world.Place(0);

    // The moment lambdas capture step by reference, so an entry logs the step in progress; time is
    // copied because the loop variable is gone by then.
    int32_t step = 0;
    std::vector<std::string> runs;
    auto* timeline = new CTimeLine;
    for (int32_t time : {0, 10, 20}) {
        timeline->AppendEventMoment(time, world.Code([&, time](CInstance* self, CInstance*) {
            runs.push_back(std::to_string(step) + ":" + std::to_string(time));
            if (time == 10 && c.moment10_sets >= 0) Timeline_SetPosition(self, c.moment10_sets);
        }));
    }
    TimeLine_Set(0, timeline, "tl");

    i->PathTimeline()->timeline_index = 0;
    i->path_timeline->timeline_speed = c.speed;
    Timeline_SetPosition(i, c.position);
    // Set after the position, so that the first step sees exactly this value.
    Timeline_SetPreviousPosition(i, c.previous_position);
    i->instance_flags |= kInstanceTimelineRunning | (c.loops ? kInstanceTimelineLoops : 0);
    for (step = 1; step <= c.steps; ++step) {
        Run_Timelines();
        // Changed after the run, so in its case step 1 still moves from 9 to 11, and step 2 stands
        // still and runs that stretch again.
        if (step == c.speed_zero_after) i->path_timeline->timeline_speed = 0;
    }
    EXPECT_EQ(runs, c.runs);
    EXPECT_FLOAT_EQ(Timeline_GetPosition(i), c.final_position);
}

// In the backward loop, step 1 goes from 5 to -5, runs 0 and wraps to 20; step 2 goes from 20 to
// 10 and runs 20, but not 10, where it stops.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineRunTest,
    ::testing::Values(
        TimelineCase{"FromZeroAtSpeedOne", 0, 1, false, 21, {"1:0", "11:10", "21:20"}, 21},
        TimelineCase{"LoopingStartsAgainAfterTwenty", 0, 1, true, 23, {"1:0", "11:10", "21:20", "22:0"}, 2},
        TimelineCase{"SpeedTwoFromNine", 9, 2, false, 1, {"1:10"}, 11},
        TimelineCase{"BackwardFromTenThenNothing", 10, -1, false, 2, {"1:10"}, 8},
        TimelineCase{"BackwardJumpRunsDescending", 25, -20, false, 1, {"1:20", "1:10"}, 5},
        TimelineCase{"BackwardLoopWrapsToLastMoment", 5, -10, true, 2, {"1:0", "2:20"}, 10},
        TimelineCase{"SpeedZeroRunsFromPreviousToPosition", 15, 0, false, 2, {"1:0", "1:10"}, 15},
        TimelineCase{"SpeedZeroAfterAMoveRunsThoseMomentsAgain", 9, 2, false, 2, {"1:10", "2:10"}, 11, 1, 0},
        TimelineCase{"MomentSettingThePositionKeepsIt", 10, 1, false, 1, {"1:10"}, 3, 0, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimelineMomentTest, RecordNamesTheMomentWhileItRunsAndScriptsRunToo) {
    World world;
    world.AddObject(0);
    ASSERT_TRUE(world.Prepare());
    CInstance* i = world.Place(0);
    std::vector<std::string> seen;
    auto* timeline = new CTimeLine;
    // While this runs, g_EventObject holds the timeline index 2 and g_EventSubtype the moment's
    // time 7, not its index 0.
    timeline->AppendEventMoment(7, world.Code([&](CInstance*, CInstance*) {
        seen.push_back(std::to_string(g_EventType) + " " + std::to_string(g_EventObject) + " " +
                       std::to_string(g_EventSubtype));
    }));
    CInstance* script_self = nullptr;
    const int32_t script_code = world.Code([&](CInstance* self, CInstance*) { script_self = self; });
    CodeImageBuilder image;
    size_t length = 0;
    const size_t scripts = image.ScriptChunk({{"moment_script", uint32_t(script_code)}}, &length);
    ASSERT_TRUE(Script_Load(image.View(), scripts, length, nullptr));
    ASSERT_TRUE(Script_PrepareAll());
    // Script 0 is the single entry loaded above. Time 9 comes after 7, so this is moment 1.
    timeline->AddScriptMoment(9, 0);
    TimeLine_Set(2, timeline, "tl");
    // Known values, checked again at the end, show that running moments puts the event record
    // back.
    g_EventType = 3;
    g_EventObject = 1;
    g_EventSubtype = 2;
    PerformTimelineMoment(i, i, 2, 0);
    PerformTimelineMoment(i, i, 2, 1);
    PerformTimelineMoment(i, i, 2, 5); // no such moment
    PerformTimelineMoment(i, i, 3, 0); // no such timeline
    g_NewRoom = 1;
    PerformTimelineMoment(i, i, 2, 0); // a room change is pending
    Script_FreeAll();
    EXPECT_EQ(seen, std::vector<std::string>{"100000 2 7"});
    EXPECT_EQ(script_self, i);
    EXPECT_EQ(g_EventType, 3);
    EXPECT_EQ(g_EventObject, 1);
    EXPECT_EQ(g_EventSubtype, 2);
}

std::vector<std::pair<int32_t, bool>> Moments(const CTimeLine& t) {
    std::vector<std::pair<int32_t, bool>> moments;
    for (int32_t m = 0; m < t.MomentCount(); ++m)
        moments.emplace_back(t.MomentTime(m), t.MomentCode(m)->HasCode());
    return moments;
}

TEST(TimelineMomentTest, DeletingAndAddingMoments) {
    World world; // the game has code, so moments get their code entries
    CTimeLine t;
    for (int32_t time : {0, 10, 20})
        t.AppendEventMoment(time, 1);
    // The moment at 20 moves down over the deleted one. The count stays 3, and the last slot keeps
    // its time but loses its code.
    t.DeleteMoment(10);
    EXPECT_EQ(Moments(t), (std::vector<std::pair<int32_t, bool>>{{0, true}, {20, true}, {20, false}}));
    t.DeleteMoment(15); // no moment at exactly 15
    EXPECT_EQ(t.MomentCount(), 3);

    CTimeLine s;
    for (int32_t time : {0, 10})
        s.AppendEventMoment(time, 1);
    s.AddScriptMoment(10, 5); // a moment at 10 exists: nothing changes
    // Inserted in time order between 0 and 10, which moves the moment at 10 to index 2.
    s.AddScriptMoment(5, 6);
    EXPECT_EQ(Moments(s), (std::vector<std::pair<int32_t, bool>>{{0, true}, {5, true}, {10, true}}));
    EXPECT_EQ(s.MomentCode(1)->script, 6);
    EXPECT_EQ(s.MomentCode(2)->event->code->index, 1);
    // A moment holds either event code or a script, so setting the script clears the event.
    s.SetMomentScript(10, 7);
    EXPECT_EQ(s.MomentCode(2)->event, nullptr);
    EXPECT_EQ(s.MomentCode(2)->script, 7);
    // With no match, the forward search gives the moment count and the backward search gives -1.
    EXPECT_EQ(s.FirstAtOrAfter(11), 3);
    EXPECT_EQ(s.LastAtOrBefore(-1), -1);
    EXPECT_EQ(s.MomentCode(3), nullptr);
    EXPECT_EQ(s.MomentTime(-1), 0);
}

TEST(TimelineTableTest, AddDeleteAndFind) {
    World world;
    EXPECT_EQ(TimeLine_Add(), 0);
    EXPECT_EQ(TimeLine_Add(), 1);
    EXPECT_EQ(TimeLine_Add(), 2);
    EXPECT_EQ(TimeLine_Name(1), "__newtimeline1");
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(2)) << "the last slot became empty";
    EXPECT_EQ(TimeLine_Number(), 3);
    EXPECT_EQ(TimeLine_CountInUse(), 2);
    EXPECT_EQ(TimeLine_Find("__newtimeline2"), 1) << "later timelines moved down with their names";
    EXPECT_EQ(TimeLine_Find("__newtimeline0"), -1);
    EXPECT_EQ(TimeLine_Name(2), "<undefined>");
    EXPECT_EQ(TimeLine_Get(-1), nullptr);
}

} // namespace
