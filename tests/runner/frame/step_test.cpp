/*
 * Runs whole game steps, and some single passes, against a small test world and compares the order
 * of what ran with an expected log. Event handlers and hooks all write into Probe::calls, so game
 * events and subsystem calls appear in one sequence. Further tests call the motion and animation
 * passes directly, or note changes to depth, object and activation and check that the lists move
 * only at the flush. The state is global, so the fixture resets it before and after each test.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/object/path_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/objects/event_install.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/fake_clock.h"
#include "tests/runner/support/event_test_world.h"
#include "tests/support/scoped_hooks.h"

namespace {

using Names = std::vector<std::string>;

// The probe: one object whose event handlers, the stand-ins of the
// subsystems above the Runner that the step calls and the profiler scopes of
// the motion and collision passes write what ran into one log. The phase
// named in `goto_in` requests a room change when it runs.
struct Probe {
    // The members are static so that hooks made from lambdas without captures can reach them.
    static inline Names calls;
    static inline std::string goto_in;
    static inline int32_t frames = 0;

    static void Note(const std::string& name) {
        calls.push_back(name);
        // The request is made in the middle of the named pass, as a game's own event would do it.
        // The name must match a log entry exactly, and an empty goto_in matches none of them.
        if (name == goto_in) g_NewRoom = 3;
    }
};

#define PROBE(field, name) field = [] { Probe::Note(name); }

constexpr int32_t kProbeObject = 0;
constexpr int32_t kKeyA = 65;

void InstallStandIns() {
    PROBE(g_DrawHooks.apply_all_states, "gpu states");
    PROBE(g_ServiceHooks.process_queued_load, "queued load");
    PROBE(g_InputHooks.update, "input");
    PROBE(g_ServiceHooks.platform_step, "platform");
    g_LayerHooks.update_layers = [](CRoom*, double) { Probe::Note("layers"); };
    PROBE(g_ServiceHooks.network_step, "network");
    PROBE(g_ServiceHooks.steam_callbacks, "steam");
    g_RoomPhysicsHooks.step = [](int32_t rate, bool) { Probe::Note("physics " + std::to_string(rate)); };
    PROBE(g_DrawHooks.particles_update, "particles");
    PROBE(g_DrawHooks.draw_all, "draw");
    // A timing bar logs "[" with its name when it begins and "]" when it ends, so the log also
    // shows which phase encloses a call.
    g_DebugHooks.timing_bar_begin = [](uint32_t, const char* name) { Probe::Note(std::string("[") + name); };
    PROBE(g_DebugHooks.timing_bar_end, "]");
    // The motion and collision passes are seen through their profiler scopes, so the profiler has
    // to report itself active.
    g_DebugHooks.profiler_active = [] { return true; };
    g_DebugHooks.profiler_scope_begin = [](int32_t kind, int32_t id) {
        // Scopes of other kinds may carry the same id numbers, so the kind is tested before the
        // id.
        if (kind != kProfilerKindPhase) return;
        if (id == static_cast<int32_t>(ProfilerPhase::HandleInstanceMovement)) Probe::Note("motion");
        if (id == static_cast<int32_t>(ProfilerPhase::HandleCollision)) Probe::Note("collisions");
    };
    g_InstanceHooks.sprite_frames = [](int32_t) { return Probe::frames; };
    // Key A is both held and pressed in every step, so the keyboard and key press events each
    // appear in the log.
    g_StepInputHooks.key_held = [](int32_t key) { return key == kKeyA; };
    g_StepInputHooks.key_pressed = [](int32_t key) { return key == kKeyA; };
}

// The log of one undisturbed step with a single probe instance. "animation end" is in it because
// Probe::frames is 0, and an animation without frames raises the event each time. "boundary" is in
// it because the instance stands at x = -10.
const Names kFullStep = {
    "[Garbage Collector",
    "]",
    "gpu states",
    "queued load",
    "[IO&Quenby",
    "input",
    "platform",
    "]",
    "[Update",
    "animation end",
    "begin step",
    "network",
    "steam",
    "alarm",
    "keyboard",
    "key press",
    "step",
    "motion",
    "boundary",
    "collisions",
    "end step",
    "particles",
    "]",
    "[Draw",
    "draw",
    "]",
    "[Scroll",
    "]",
};

// Builds a room with one probe object whose handlers log their names. Tests place instances with
// Place, run a step or a pass, and read Probe::calls or the active list.
class StepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        FrameState_Reset();
        Step_Reset();
        Probe::calls.clear();
        Probe::goto_in.clear();
        Probe::frames = 0;
        g_Version2Mode = false;
        m_world = std::make_unique<events_test::World>();
        // The physics test expects this speed as the rate passed to the physics hook.
        m_world->room.speed = 40;
        Events_Install();
        m_world->AddObject(kProbeObject);
        Log(ev_step, ev_step_begin, "begin step");
        Log(ev_step, ev_step_normal, "step");
        Log(ev_step, ev_step_end, "end step");
        Log(ev_keyboard, kKeyA, "keyboard");
        Log(ev_keypress, kKeyA, "key press");
        Log(ev_other, 7, "animation end");
        Log(ev_other, 8, "end of path");
        Log(ev_other, ev_outside, "boundary");
        // The alarm sets itself again, so it fires in every step.
        m_world->On(kProbeObject, ev_alarm, 0, [](CInstance* self, CInstance*) {
            Probe::Note("alarm");
            self->SetAlarm(0, 1);
        });
        // Prepare comes after the object and its handlers are registered; a test that adds another
        // object calls it again.
        m_world->Prepare();
        InstallStandIns();
    }
    void TearDown() override {
        // One test stores a pointer here that is no physics world, so it is cleared before the
        // room is destroyed.
        m_world->room.physics_world = nullptr;
        m_world.reset();
        RunnerHooks_Reset();
        Step_Reset();
        g_NewRoom = kRoomChangeNone;
        g_Version2Mode = false;
    }

    void Log(int32_t type, int32_t subtype, const std::string& name) {
        // The name is copied into the handler, which runs long after Log has returned.
        m_world->On(kProbeObject, type, subtype, [name](CInstance*, CInstance*) { Probe::Note(name); });
    }

    // A probe instance; it stands outside the room, so the boundary pass
    // raises its outside event once.
    CInstance* Place(float depth = 0) {
        CInstance* i = m_world->Place(kProbeObject);
        i->x = -10;
        // The active list is ordered by depth. The instance is taken out, given its depth and
        // inserted again, since changing the depth of a linked instance would leave it in the
        // wrong place.
        InstanceList_Remove(&m_world->active, i);
        i->depth = depth;
        InstanceList_InsertByDepth(&m_world->active, i);
        // An alarm set to 1 fires in the next step, and its handler then sets it to 1 again.
        i->SetAlarm(0, 1);
        return i;
    }

    std::vector<CInstance*> ActiveOrder() const {
        std::vector<CInstance*> order;
        for (CInstance* i = m_world->active.head; i != nullptr; i = i->next)
            order.push_back(i);
        return order;
    }

    ScopedHooks<LayerHooks, RoomPhysicsHooks, InstanceHooks, StepInputHooks, PathHooks> m_hooks{
        g_LayerHooks, g_RoomPhysicsHooks, g_InstanceHooks, g_StepInputHooks, g_PathHooks};
    std::unique_ptr<events_test::World> m_world;
    FakeClock m_clock{5000};
};

TEST_F(StepTest, PhasesRunInOrder) {
    Place();
    Runner_Step();
    EXPECT_EQ(Probe::calls, kFullStep);
    // The frame counter advances once for a step that runs to its end.
    EXPECT_EQ(g_FrameCounter, 1);
}

// Each turn requests the room change from a different pass and expects the log to stop right
// there. The alarm stays due from turn to turn: either it was not reached, or its handler set it
// again.
TEST_F(StepTest, RoomChangeAbandonsTheRestOfTheStep) {
    CInstance* probe = Place();
    const char* passes[] = {"begin step", "network",  "alarm",      "keyboard", "step",
                            "motion",     "boundary", "collisions", "end step"};
    for (const char* pass : passes) {
        SCOPED_TRACE(pass);
        probe->instance_flags &= ~kInstanceWasOutside; // its outside event may fire again
        Probe::calls.clear();
        Probe::goto_in = pass;
        g_NewRoom = kRoomChangeNone;
        g_FrameCounter = 0;
        Runner_Step();
        // The expected log is the full one up to and including the requesting pass. For "alarm"
        // that is everything from the garbage collector bar to "alarm".
        Names expected(kFullStep.begin(), std::find(kFullStep.begin(), kFullStep.end(), pass) + 1);
        // The steam callbacks still run after a request made in the network step; the step is left
        // only after both.
        if (std::string(pass) == "network") expected.push_back("steam");
        // The update bar is closed even when the step is abandoned, so begin and end stay paired.
        expected.push_back("]");
        EXPECT_EQ(Probe::calls, expected);
        // An abandoned step does not count as a frame.
        EXPECT_EQ(g_FrameCounter, 0);
    }
}

TEST_F(StepTest, PhysicsWorldReplacesMotionAndCollisions) {
    Place();
    // Only a non-null pointer is needed to choose the physics route. The physics hook is replaced,
    // so nothing in this test reads through the pointer.
    m_world->room.physics_world = reinterpret_cast<CPhysicsWorld*>(&Probe::calls);
    Runner_Step();
    Names expected = kFullStep;
    // The world steps inside the motion phase, at the room's speed.
    expected.insert(std::find(expected.begin(), expected.end(), "motion") + 1, "physics 40");
    // With a physics world the collision scope is not entered, while the boundary pass still runs
    // between motion and end step.
    expected.erase(std::find(expected.begin(), expected.end(), "collisions"));
    EXPECT_EQ(Probe::calls, expected);
}

TEST_F(StepTest, VersionTwoLayersUpdateBeforeTheBeginStep) {
    // The fixture turns this mode off, which is why the full log holds no "layers" entry.
    g_Version2Mode = true;
    Place();
    Runner_Step();
    auto layers = std::find(Probe::calls.begin(), Probe::calls.end(), "layers");
    ASSERT_NE(layers, Probe::calls.end());
    EXPECT_EQ(*(layers - 1), "animation end");
    EXPECT_EQ(*(layers + 1), "begin step");
}

TEST_F(StepTest, MarkedInstancesLeaveBeforeTheDrawAndBackgroundsScrollAfterIt) {
    // The draw hook has no captures, so what it reads and writes is static.
    static CRoom* room;
    static CInstance* marked;
    static bool marked_at_draw;
    static float background_at_draw;
    room = &m_world->room;
    Place();
    marked = room->CreateInstance(0, 0, kProbeObject);
    marked->instance_flags |= kInstanceMarked;
    // The count of marked instances is raised together with the flag.
    ++g_MarkedCount;
    room->backgrounds[0].hspeed = 3;
    g_DrawHooks.draw_all = [] {
        // The marked instance may be gone by now, so its pointer is only compared with the list
        // and never followed.
        marked_at_draw = false;
        for (CInstance* i = room->active.head; i != nullptr; i = i->next)
            marked_at_draw |= i == marked;
        background_at_draw = room->backgrounds[0].x;
    };
    Runner_Step();
    EXPECT_FALSE(marked_at_draw) << "marked instances are removed at the start of the draw phase";
    EXPECT_EQ(background_at_draw, 0.0f);
    EXPECT_EQ(room->backgrounds[0].x, 3.0f) << "the scroll phase follows the draw";
}

TEST_F(StepTest, TimelinesRunOnlyWhileSomeInstanceHasOne) {
    CInstance* a = Place();
    auto* timeline = new CTimeLine;
    // Moments at the times 0 to 3 keep the test from depending on one exact timeline position.
    for (int32_t time = 0; time < 4; ++time)
        timeline->AppendEventMoment(time,
                                    m_world->Code([](CInstance*, CInstance*) { Probe::Note("moment"); }));
    TimeLine_Set(0, timeline, "probe");
    // An index alone does not run the timeline; the first step logs no moment until the running
    // flag is set as well.
    a->PathTimeline()->timeline_index = 0;
    Runner_Step();
    EXPECT_EQ(std::count(Probe::calls.begin(), Probe::calls.end(), "moment"), 0);

    a->instance_flags |= kInstanceTimelineRunning;
    Probe::calls.clear();
    Runner_Step();
    auto moment = std::find(Probe::calls.begin(), Probe::calls.end(), "moment");
    ASSERT_NE(moment, Probe::calls.end());
    // The timeline pass lies between the steam callbacks and the alarms.
    EXPECT_EQ(*(moment - 1), "steam");
    EXPECT_EQ(*(moment + 1), "alarm");
}

TEST_F(StepTest, DrawingOffSkipsOnlyTheDraw) {
    g_DrawingEnabled = false;
    Runner_Step();
    EXPECT_EQ(std::count(Probe::calls.begin(), Probe::calls.end(), "draw"), 0);
    EXPECT_EQ(Probe::calls.back(), "]");
    // The draw bar may still open and close; the scroll phase is the last one in the log, and the
    // frame is counted.
    EXPECT_EQ(*(Probe::calls.end() - 2), "[Scroll");
    EXPECT_EQ(g_FrameCounter, 1);
}

TEST_F(StepTest, FreezeOptionNeedsAWindowInTheBackground) {
    g_GameOptions.freeze_inactive = true;
    Runner_Step();
    g_GameOptions.freeze_inactive = false;
    EXPECT_EQ(Probe::calls.back(), "]") << "a run without a window is never in the background";
    EXPECT_EQ(g_FrameCounter, 1);
}

TEST_F(StepTest, DeltaTimeIsTheTimeSinceThePreviousStep) {
    // The first delta is measured from this base, so setting it to the present makes that delta
    // exactly the 16000 added next. The second step gives 20000 and not 36000, because each step
    // moves the base forward.
    g_FrameLoop.step_time_base = m_clock.Now();
    m_clock.Advance(16000);
    Runner_Step();
    EXPECT_EQ(g_DeltaTime, 16000);
    m_clock.Advance(20000);
    Runner_Step();
    EXPECT_EQ(g_DeltaTime, 20000);
}

TEST_F(StepTest, UpdateSavesPreviousPositionsAndMotionMoves) {
    CInstance* a = Place();
    a->x = 10;
    a->y = 20;
    a->hspeed = 2.5f;
    a->vspeed = -1;
    a->PathTimeline()->path_position = 0.25f;
    Runner_Step();
    // The previous position is saved before the motion pass: x goes from 10 to 12.5 and y from 20
    // to 19, while xprevious and yprevious keep 10 and 20.
    EXPECT_EQ(a->xprevious, 10);
    EXPECT_EQ(a->yprevious, 20);
    EXPECT_EQ(a->path_timeline->path_positionprevious, 0.25f);
    EXPECT_EQ(a->x, 12.5f);
    EXPECT_EQ(a->y, 19);
}

TEST_F(StepTest, EndOfPathSkipsInstancesCreatedAfterThePassStamp) {
    CInstance* old_one = Place(0);
    CInstance* newer = Place(1);
    old_one->creation_pass = 3;
    // The pass raises the counter to 11 and takes only instances with an older stamp. Stamp 3
    // qualifies and stamp 99 does not, so a single end of path event is logged although both
    // instances follow the path.
    g_EventPassCounter = 10;
    newer->creation_pass = 99;
    // A two-point path walked at its whole length per step ends in one.
    Path_Install();
    const int32_t path = Path_Add();
    Path_Data(path)->SetClosed(false);
    Path_Data(path)->AddPoint(0, 0, 100);
    Path_Data(path)->AddPoint(10, 0, 100);
    // The path is 10 long and the speed is 10, so one motion pass reaches its end.
    for (CInstance* i : {old_one, newer})
        i->StartPath(path, 10, 1, 0, false, 0);
    Probe::calls.clear();
    Run_Motion(true);
    Path_FreeAll();
    EXPECT_EQ(g_EventPassCounter, 11);
    EXPECT_EQ(std::count(Probe::calls.begin(), Probe::calls.end(), "end of path"), 1);
}

TEST_F(StepTest, AnimationWrapsAndRaisesAnimationEnd) {
    struct Case {
        int32_t frames;
        float index;
        float speed;
        float expected;
        bool event;
    };
    // 3.5 + 1 = 4.5 wraps to 0.5, and 0.25 - 0.5 = -0.25 wraps up to 3.75. Reaching the frame
    // count exactly also wraps: 3 + 1 gives 0. Without frames the index is not wrapped, yet the
    // event is raised even at speed 0.
    const Case cases[] = {
        {4, 1.0f, 1.0f, 2.0f, false}, {4, 3.5f, 1.0f, 0.5f, true}, {4, 0.25f, -0.5f, 3.75f, true},
        {4, 3.0f, 1.0f, 0.0f, true},  {0, 0.0f, 1.0f, 1.0f, true}, {0, 0.0f, 0.0f, 0.0f, true},
    };
    CInstance* i = Place();
    i->sprite_index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames from " << c.index << " by " << c.speed);
        Probe::frames = c.frames;
        i->image_index = c.index;
        i->image_speed = c.speed;
        Probe::calls.clear();
        Run_AnimateInstance(i);
        EXPECT_EQ(i->image_index, c.expected);
        EXPECT_EQ(Probe::calls, c.event ? Names{"animation end"} : Names{});
    }
}

// Sprites of the sprite subsystem: every one animates at 15 frames, per game
// frame or per second as `speed_type` says.
struct SpeedSprites : SpriteLibrary {
    // Type 1 counts the speed per game frame, type 0 per second.
    static inline int32_t speed_type = 0;
    bool Describe(int32_t, SpriteInfo* info) const override {
        info->speed = 15.0f;
        info->speed_type = speed_type;
        return true;
    }
};

TEST_F(StepTest, VersionTwoAnimationUsesSpriteSpeed) {
    SpeedSprites sprites;
    SpriteLibrary* saved = g_Sprites;
    g_Sprites = &sprites;
    g_Version2Mode = true;
    // With 100 frames the index can reach 30.5 without wrapping.
    Probe::frames = 100;
    CInstance* i = Place();
    i->image_speed = 2.0f;

    SpeedSprites::speed_type = 1;
    Run_AnimateInstance(i);
    // 15 frames per game frame times an image speed of 2 gives 30.
    EXPECT_EQ(i->image_index, 30.0f);

    SpeedSprites::speed_type = 0;
    GameSpeed_SetFPS(60);
    Run_AnimateInstance(i);
    // At 60 steps per second the sprite advances 15 / 60 = 0.25 per step, doubled by the image
    // speed to 0.5.
    EXPECT_EQ(i->image_index, 30.5f);
    GameSpeed_SetFPS(0);
    // The library is a local object, so the global pointer must be put back before the test
    // returns.
    g_Sprites = saved;
}

TEST_F(StepTest, DepthChangesReorderAfterThePass) {
    CInstance* a = Place(10);
    CInstance* b = Place(20);
    CInstance* c = Place(30);
    b->depth = 40;
    Run_NoteDepthChange(b);
    // Noting an instance twice keeps one entry, so two notes of b and one of a give a size of 2.
    Run_NoteDepthChange(b);
    a->depth = 35;
    Run_NoteDepthChange(a);
    EXPECT_EQ(g_DeferredChanges.depth.size(), 2u);
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{a, b, c})) << "nothing moves before the flush";
    Run_FlushPendingChanges();
    // The depths are now 35 for a, 40 for b and 30 for c, which in ascending order gives c, a, b.
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{c, a, b}));
    EXPECT_TRUE(g_DeferredChanges.depth.empty());
}

TEST_F(StepTest, DeactivatedInstancesKeepTheirPlaceOnDepthChange) {
    CInstance* a = Place(10);
    CInstance* b = Place(20);
    b->instance_flags |= kInstanceDeactivated;
    // Depth 5 would put b before a if the flush moved deactivated instances.
    b->depth = 5;
    Run_NoteDepthChange(b);
    Run_FlushPendingChanges();
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{a, b}));
}

TEST_F(StepTest, ObjectChangesLinkIntoTheNewObjectAfterThePass) {
    m_world->AddObject(1);
    m_world->Prepare();
    CInstance* a = Place();
    // After this, ChangeObject notes the instance for the flush.
    DeferredChanges_Install();
    a->ChangeObject(1);
    // A repeated change adds no second entry.
    a->ChangeObject(1);
    EXPECT_EQ(g_DeferredChanges.object, std::vector<CInstance*>{a});
    Run_FlushPendingChanges();
    EXPECT_TRUE(g_DeferredChanges.object.empty());
    // listed_object follows object only at the flush, so during a pass the two can differ.
    EXPECT_EQ(a->listed_object, a->object);
    EXPECT_EQ(a->object_index, 1);
}

TEST_F(StepTest, ForgettingAnInstanceRemovesEveryOccurrence) {
    CInstance* a = Place();
    CInstance* b = Place();
    Run_NoteDepthChange(a);
    Run_NoteDepthChange(b);
    Run_ForgetInstance(a);
    EXPECT_EQ(g_DeferredChanges.depth, std::vector<CInstance*>{b});
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{a, b}))
        << "no activation change: the room keeps its lists";

    // The instance is noted on both sides of b, and forgetting it must leave b alone. Unlike a
    // noted depth change, a noted activation change also makes forgetting take the instance out of
    // the active list.
    Run_NoteActivationChange(a);
    Run_NoteActivationChange(b);
    Run_NoteActivationChange(a);
    Run_ForgetInstance(a);
    EXPECT_EQ(g_DeferredChanges.activation, std::vector<CInstance*>{b});
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{b})) << "the room let go of it";
}

TEST_F(StepTest, ActivationChangesBringTheRoomListsUpToDate) {
    CInstance* a = Place();
    CInstance* b = Place();
    a->instance_flags |= kInstanceDeactivated;
    Run_NoteActivationChange(a);
    // Particle systems are noted by number; noting 4 twice calls the depth hook once.
    Run_NoteParticleSystemDepthChange(4);
    Run_NoteParticleSystemDepthChange(4);
    static std::vector<int32_t> destroyed;
    // The vector is static for the hook's sake and would keep its contents if the test were
    // repeated in one process.
    destroyed.clear();
    g_DrawHooks.apply_particle_depth = [](int32_t s) { destroyed.push_back(s); };
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{a, b})) << "nothing moves before the flush";
    Run_FlushPendingChanges();
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{b}));
    EXPECT_EQ(m_world->room.deactivated.head, a);
    EXPECT_EQ(destroyed, std::vector<int32_t>{4});
    a->instance_flags &= ~kInstanceDeactivated;
    Run_FlushPendingChanges();
    EXPECT_EQ(m_world->room.deactivated.head, a) << "without a noted change the lists stay as they are";
}

// ---- The end of the frame ------------------------------------------------------

TEST_F(StepTest, RelaunchRequestEndsTheRunAtTheEndOfTheFrame) {
    static bool debugger_served;
    g_GameRunning = true;
    debugger_served = false;
    g_DebugHooks.debugger_update = [] { debugger_served = true; };
    g_RelaunchRequested = true;
    // This runs the whole frame around the step, where the relaunch request is turned into a room
    // change code that ends the run.
    Runner_Frame();
    EXPECT_EQ(g_NewRoom, kRoomChangeRelaunch);
    EXPECT_FALSE(g_GameRunning);
    EXPECT_FALSE(debugger_served) << "an ending frame returns before the debugger's service";
    // These flags are cleared here because they are global and would otherwise reach the tests
    // that follow.
    g_RelaunchRequested = false;
    g_GameRunning = false;
}

} // namespace
