#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/seams/runner_state.h"
#include "engine/runner/objects/event_install.h"
#include "engine/runner/testing/fake_clock.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/objects/timeline.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using Names = std::vector<std::string>;

// The probe: one object whose event handlers, and the stand-ins of the
// subsystems the step calls, write what ran into one log. The phase named in
// `goto_in` requests a room change when it runs.
struct Probe {
    static inline Names calls;
    static inline std::string goto_in;
    static inline bool physics = false;
    static inline int32_t room_speed = 40;
    static inline int32_t frames = 0;

    static void Note(const std::string& name) {
        calls.push_back(name);
        if (name == goto_in) g_NewRoom = 3;
    }
};

#define PROBE(field, name) field = [] { Probe::Note(name); }

constexpr int32_t kProbeObject = 0;
constexpr int32_t kKeyA = 65;

void InstallStandIns() {
    PROBE(g_ServiceHooks.gc_frame_step, "gc");
    PROBE(g_DrawHooks.apply_all_states, "gpu states");
    PROBE(g_RoomHooks.process_queued_load, "queued load");
    PROBE(g_InputHooks.update, "input");
    PROBE(g_ServiceHooks.platform_step, "platform");
    PROBE(g_RoomHooks.update_layers, "layers");
    PROBE(g_ServiceHooks.network_step, "network");
    PROBE(g_ServiceHooks.steam_callbacks, "steam");
    g_RoomHooks.apply_friction_and_gravity = [](CInstance*) { Probe::Note("motion"); };
    g_RoomHooks.physics_step = [](int32_t rate, bool) { Probe::Note("physics " + std::to_string(rate)); };
    PROBE(g_RoomHooks.boundary_and_views, "boundary");
    PROBE(g_RoomHooks.collisions, "collisions");
    PROBE(g_DrawHooks.particles_update, "particles");
    PROBE(g_RoomHooks.remove_marked, "remove marked");
    PROBE(g_DrawHooks.draw_all, "draw");
    PROBE(g_RoomHooks.scroll_backgrounds, "scroll");
    PROBE(g_RoomHooks.update_active_lists, "activations");
    g_DebugHooks.timing_bar_begin = [](uint32_t, const char* name) { Probe::Note(std::string("[") + name); };
    PROBE(g_DebugHooks.timing_bar_end, "]");
    g_RoomHooks.running_room_speed = [] { return &Probe::room_speed; };
    g_InstanceHooks.sprite_frames = [](int32_t) { return Probe::frames; };
    g_InstanceHooks.room_physics_world = [](CRoom*) {
        return Probe::physics ? reinterpret_cast<CPhysicsWorld*>(&Probe::calls) : nullptr;
    };
    g_StepInputHooks.key_held = [](int32_t key) { return key == kKeyA; };
    g_StepInputHooks.key_pressed = [](int32_t key) { return key == kKeyA; };
}

const Names kFullStep = {
    "[Garbage Collector",
    "gc",
    "]",
    "gpu states",
    "queued load",
    "[IO&Quenby",
    "input",
    "platform",
    "]",
    "[Update",
    "animation end",
    "layers",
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
    "remove marked",
    "draw",
    "]",
    "[Scroll",
    "scroll",
    "]",
};

class StepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        FrameLoop_Reset();
        Step_Reset();
        Probe::calls.clear();
        Probe::goto_in.clear();
        Probe::physics = false;
        Probe::frames = 0;
        g_Version2Mode = false;
        m_world = std::make_unique<events_test::World>();
        Events_Install();
        m_world->AddObject(kProbeObject);
        Log(ev_step, ev_step_begin, "begin step");
        Log(ev_step, ev_step_normal, "step");
        Log(ev_step, ev_step_end, "end step");
        Log(ev_keyboard, kKeyA, "keyboard");
        Log(ev_keypress, kKeyA, "key press");
        Log(ev_other, 7, "animation end");
        Log(ev_other, 8, "end of path");
        // The alarm sets itself again, so it fires in every step.
        m_world->On(kProbeObject, ev_alarm, 0, [](CInstance* self, CInstance*) {
            Probe::Note("alarm");
            self->SetAlarm(0, 1);
        });
        m_world->Prepare();
        InstallStandIns();
    }
    void TearDown() override {
        m_world.reset();
        RunnerHooks_Reset();
        Step_Reset();
        g_NewRoom = kRoomChangeNone;
    }

    void Log(int32_t type, int32_t subtype, const std::string& name) {
        m_world->On(kProbeObject, type, subtype, [name](CInstance*, CInstance*) { Probe::Note(name); });
    }

    CInstance* Place(float depth = 0) {
        CInstance* i = m_world->Place(kProbeObject);
        InstanceList_Remove(&m_world->active, i);
        i->depth = depth;
        InstanceList_InsertByDepth(&m_world->active, i);
        i->SetAlarm(0, 1);
        return i;
    }

    std::vector<CInstance*> ActiveOrder() const {
        std::vector<CInstance*> order;
        for (CInstance* i = m_world->active.head; i != nullptr; i = i->next)
            order.push_back(i);
        return order;
    }

    std::unique_ptr<events_test::World> m_world;
    FakeClock m_clock{5000};
};

TEST_F(StepTest, PhasesRunInOrder) {
    Place();
    Runner_Step();
    EXPECT_EQ(Probe::calls, kFullStep);
    EXPECT_EQ(g_FrameCounter, 1);
}

TEST_F(StepTest, RoomChangeAbandonsTheRestOfTheStep) {
    Place();
    const char* passes[] = {"begin step", "network",  "alarm",      "keyboard", "step",
                            "motion",     "boundary", "collisions", "end step"};
    for (const char* pass : passes) {
        SCOPED_TRACE(pass);
        Probe::calls.clear();
        Probe::goto_in = pass;
        g_NewRoom = kRoomChangeNone;
        g_FrameCounter = 0;
        Runner_Step();
        Names expected(kFullStep.begin(), std::find(kFullStep.begin(), kFullStep.end(), pass) + 1);
        if (std::string(pass) == "network") expected.push_back("steam");
        expected.push_back("]");
        EXPECT_EQ(Probe::calls, expected);
        EXPECT_EQ(g_FrameCounter, 0);
    }
}

TEST_F(StepTest, PhysicsWorldReplacesMotionAndCollisions) {
    Place();
    Probe::physics = true;
    Runner_Step();
    Names expected = kFullStep;
    std::replace(expected.begin(), expected.end(), std::string("motion"), std::string("physics 40"));
    expected.erase(std::find(expected.begin(), expected.end(), "collisions"));
    EXPECT_EQ(Probe::calls, expected);
}

TEST_F(StepTest, TimelinesRunOnlyWhileSomeInstanceHasOne) {
    CInstance* a = Place();
    auto* timeline = new CTimeLine;
    for (int32_t time = 0; time < 4; ++time)
        timeline->AppendEventMoment(time,
                                    m_world->Code([](CInstance*, CInstance*) { Probe::Note("moment"); }));
    TimeLine_Set(0, timeline, "probe");
    a->PathTimeline()->timeline_index = 0;
    Runner_Step();
    EXPECT_EQ(std::count(Probe::calls.begin(), Probe::calls.end(), "moment"), 0);

    a->instance_flags |= kInstanceTimelineRunning;
    Probe::calls.clear();
    Runner_Step();
    auto moment = std::find(Probe::calls.begin(), Probe::calls.end(), "moment");
    ASSERT_NE(moment, Probe::calls.end());
    EXPECT_EQ(*(moment - 1), "steam");
    EXPECT_EQ(*(moment + 1), "alarm");
}

TEST_F(StepTest, DrawingOffSkipsOnlyTheDraw) {
    g_DrawingEnabled = false;
    Runner_Step();
    EXPECT_EQ(std::count(Probe::calls.begin(), Probe::calls.end(), "draw"), 0);
    EXPECT_EQ(Probe::calls.back(), "]");
    EXPECT_EQ(*(Probe::calls.end() - 2), "scroll");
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
    g_EventPassCounter = 10;
    newer->creation_pass = 99;
    g_RoomHooks.advance_path = [](CInstance*) { return true; };
    Probe::calls.clear();
    Run_Motion(true);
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

TEST_F(StepTest, VersionTwoAnimationUsesSpriteSpeed) {
    static double fps;
    static int32_t speed_type;
    g_Version2Mode = true;
    Probe::frames = 100;
    g_RoomHooks.sprite_speed = [](int32_t, int32_t* type, float* speed) {
        *type = speed_type;
        *speed = 15.0f;
        return true;
    };
    g_RoomHooks.game_speed_fps = [] { return fps; };
    CInstance* i = Place();
    i->image_speed = 2.0f;

    speed_type = 1;
    Run_AnimateInstance(i);
    EXPECT_EQ(i->image_index, 30.0f);

    speed_type = 0;
    fps = 60;
    Run_AnimateInstance(i);
    EXPECT_EQ(i->image_index, 30.5f);

    fps = 0;
    Run_AnimateInstance(i);
    EXPECT_EQ(i->image_index, 30.5f) << "no frames per second: no animation";
}

TEST_F(StepTest, DepthChangesReorderAfterThePass) {
    CInstance* a = Place(10);
    CInstance* b = Place(20);
    CInstance* c = Place(30);
    b->depth = 40;
    Run_NoteDepthChange(b);
    Run_NoteDepthChange(b);
    a->depth = 35;
    Run_NoteDepthChange(a);
    EXPECT_EQ(g_DeferredChanges.depth.size(), 2u);
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{a, b, c})) << "nothing moves before the flush";
    Run_FlushPendingChanges();
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{c, a, b}));
    EXPECT_TRUE(g_DeferredChanges.depth.empty());
}

TEST_F(StepTest, DeactivatedInstancesKeepTheirPlaceOnDepthChange) {
    CInstance* a = Place(10);
    CInstance* b = Place(20);
    b->instance_flags |= kInstanceDeactivated;
    b->depth = 5;
    Run_NoteDepthChange(b);
    Run_FlushPendingChanges();
    EXPECT_EQ(ActiveOrder(), (std::vector<CInstance*>{a, b}));
}

TEST_F(StepTest, ObjectChangesLinkIntoTheNewObjectAfterThePass) {
    m_world->AddObject(1);
    m_world->Prepare();
    CInstance* a = Place();
    Step_InstallInstanceHooks();
    a->ChangeObject(1);
    a->ChangeObject(1);
    EXPECT_EQ(g_DeferredChanges.object, std::vector<CInstance*>{a});
    Run_FlushPendingChanges();
    EXPECT_TRUE(g_DeferredChanges.object.empty());
    EXPECT_EQ(a->previous_object, nullptr);
    EXPECT_EQ(a->object_index, 1);
}

TEST_F(StepTest, ForgettingAnInstanceRemovesEveryOccurrence) {
    static std::vector<CInstance*> unlinked;
    unlinked.clear();
    g_RoomHooks.unlink_instance = [](CInstance* i) { unlinked.push_back(i); };
    CInstance* a = Place();
    CInstance* b = Place();
    Run_NoteDepthChange(a);
    Run_NoteDepthChange(b);
    Run_ForgetInstance(a);
    EXPECT_EQ(g_DeferredChanges.depth, std::vector<CInstance*>{b});
    EXPECT_TRUE(unlinked.empty()) << "no activation change: the room keeps its lists";

    Run_NoteActivationChange(a);
    Run_NoteActivationChange(b);
    Run_NoteActivationChange(a);
    Run_ForgetInstance(a);
    EXPECT_EQ(g_DeferredChanges.activation, std::vector<CInstance*>{b});
    EXPECT_EQ(unlinked, std::vector<CInstance*>{a});
}

TEST_F(StepTest, ActivationChangesBringTheRoomListsUpToDate) {
    CInstance* a = Place();
    Run_NoteActivationChange(a);
    Run_NoteParticleSystemRemoval(4);
    static std::vector<int32_t> destroyed;
    destroyed.clear();
    g_DrawHooks.destroy_particle_system = [](int32_t s) { destroyed.push_back(s); };
    Probe::calls.clear();
    Run_FlushPendingChanges();
    EXPECT_EQ(Probe::calls, Names{"activations"});
    EXPECT_EQ(destroyed, std::vector<int32_t>{4});
    Probe::calls.clear();
    Run_FlushPendingChanges();
    EXPECT_TRUE(Probe::calls.empty());
}

// ---- The end of the frame ------------------------------------------------------

class RoomChangeTest : public StepTest {
  protected:
    void SetUp() override {
        StepTest::SetUp();
        g_GameRunning = true;
        g_RelaunchRequested = false;
        g_RoomHooks.switch_room = [](int32_t index) { Probe::Note("switch " + std::to_string(index)); };
        PROBE(g_RoomHooks.start_game, "start game");
        g_RoomHooks.room_end = [](bool ending) { Probe::Note(ending ? "room end (game)" : "room end"); };
        PROBE(g_RoomHooks.destroy_rooms, "destroy rooms");
        PROBE(g_AudioHooks.stop_all, "stop audio");
        PROBE(g_ServiceHooks.gc_collect_full, "collect");
        PROBE(g_InputHooks.announce_gamepads, "gamepads");
        g_DrawHooks.end_frame = [](bool present) { Probe::Note(present ? "present" : "no present"); };
        Probe::calls.clear();
    }
    void TearDown() override {
        g_GameRunning = false;
        g_RelaunchRequested = false;
        StepTest::TearDown();
    }
};

TEST_F(RoomChangeTest, PendingChangeIsActedOnAfterTheFrame) {
    struct Case {
        int32_t change;
        bool keeps_running;
        Names calls;
    };
    const Case cases[] = {
        {kRoomChangeNone, true, {}},
        {5, true, {"switch 5"}},
        {kRoomChangeEndGame, false, {}},
        {kRoomChangeRelaunch, false, {}},
        {kRoomChangeRestart,
         true,
         {"room end (game)", "destroy rooms", "stop audio", "collect", "gamepads", "start game"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Probe::calls.clear();
        g_GameRunning = true;
        g_NewRoom = c.change;
        EXPECT_EQ(Run_ActOnRoomChange(), c.keeps_running);
        EXPECT_EQ(g_GameRunning, c.keeps_running);
        EXPECT_EQ(Probe::calls, c.calls);
        if (c.keeps_running) {
            EXPECT_EQ(g_NewRoom, kRoomChangeNone);
        }
    }
}

TEST_F(RoomChangeTest, FrameDoesNotPresentWhileARoomSwitchIsPending) {
    Place();
    Probe::goto_in = "end step";
    Runner_Frame();
    EXPECT_NE(std::find(Probe::calls.begin(), Probe::calls.end(), "no present"), Probe::calls.end());
    EXPECT_EQ(Probe::calls.back(), "switch 3");

    Probe::goto_in.clear();
    Probe::calls.clear();
    Runner_Frame();
    EXPECT_EQ(Probe::calls.back(), "present");
}

TEST_F(RoomChangeTest, RelaunchRequestEndsTheRunAtTheEndOfTheFrame) {
    static bool debugger_served;
    debugger_served = false;
    g_DebugHooks.debugger_update = [] { debugger_served = true; };
    g_RelaunchRequested = true;
    Runner_Frame();
    EXPECT_EQ(g_NewRoom, kRoomChangeRelaunch);
    EXPECT_FALSE(g_GameRunning);
    EXPECT_FALSE(debugger_served) << "an ending frame returns before the debugger's service";
}

} // namespace
