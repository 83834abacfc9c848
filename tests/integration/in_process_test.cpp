// Whole runs inside the test process through the harness: a data file built
// by datapack, a fake clock and a fixed seed; a probe stands in for the
// subsystems the step calls and records what each frame did.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/system/console.h"
#include "engine/core/seams/runner_state.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/host/game_folders.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/shutdown.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/testing/test_harness.h"
#include "platform/window.h"
#include "tests/integration/child_process.h"
#include "tests/runner/support/event_test_world.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Records the phases of every frame, one list per frame, and the calls made
// outside frames (start-up, game end, shut-down). Inside a frame the probe
// object's event handlers and the stand-ins of the subsystems not built yet
// write to the same list.
struct Probe {
    static inline std::vector<Names> frames;
    static inline Names outside;
    static inline bool in_frame = false;
    static inline int32_t goto_frame = -1; // frame whose step event requests room 2

    static void Note(const std::string& name) {
        if (in_frame) {
            frames.back().push_back(name);
            if (name == "step" && static_cast<int32_t>(frames.size()) == goto_frame) g_NewRoom = 2;
        } else {
            outside.push_back(name);
        }
    }
    static void Reset() {
        frames.clear();
        outside.clear();
        in_frame = false;
        goto_frame = -1;
    }
};

#define PROBE(field, name) field = [] { Probe::Note(name); }

constexpr int32_t kProbeObject = 0;
constexpr int32_t kKeyA = 65;

// Stand-ins for the engine's room switching and boundary pass: the probe
// keeps a room of its own. Put in place again after the start has installed
// the engine's own.
void InstallRoomStandIns() {
    PROBE(g_RoomHooks.boundary_and_views, "boundary");
    g_RoomHooks.switch_room = [](int32_t room) { Probe::Note("switch " + std::to_string(room)); };
    PROBE(g_RoomHooks.start_game, "start game");
    g_RoomHooks.room_end = [](bool ending) { Probe::Note(ending ? "room end (game)" : "room end"); };
}

// The graphics subsystem's frame and shut-down hooks, noted by the probe and
// then run: put in place after the start has installed the engine's own.
void InstallFrameProbes() {
    static void (*start_frame)() = nullptr;
    static void (*end_frame)(bool) = nullptr;
    static void (*shutdown)() = nullptr;
    start_frame = g_DrawHooks.start_frame;
    end_frame = g_DrawHooks.end_frame;
    shutdown = g_DrawHooks.shutdown;
    g_DrawHooks.start_frame = [] {
        if (!g_GameRunning) {
            Probe::Note("start frame");
        } else {
            Probe::frames.emplace_back();
            Probe::in_frame = true;
        }
        RunnerHook_Call(start_frame);
    };
    g_DrawHooks.end_frame = [](bool present) {
        Probe::Note(present ? "present" : "no present");
        Probe::in_frame = false;
        RunnerHook_Call(end_frame, present);
    };
    g_DrawHooks.shutdown = [] {
        Probe::Note("graphics shut down");
        RunnerHook_Call(shutdown);
    };
}

// The engine's input and score-table hooks, noted before they run.
void ProbeInput() {
    static void (*update)() = nullptr;
    static void (*init)() = nullptr;
    static void (*end)() = nullptr;
    static void (*save_scores)() = nullptr;
    update = g_InputHooks.update;
    init = g_InputHooks.init;
    end = g_InputHooks.end;
    save_scores = g_RoomHooks.save_high_scores;
    g_RoomHooks.save_high_scores = [] {
        Probe::Note("save scores");
        RunnerHook_Call(save_scores);
    };
    g_InputHooks.update = [] {
        Probe::Note("input");
        RunnerHook_Call(update);
    };
    g_InputHooks.init = [] {
        Probe::Note("input start");
        RunnerHook_Call(init);
    };
    g_InputHooks.end = [] {
        Probe::Note("input end");
        RunnerHook_Call(end);
    };
}

// The real audio start-up runs behind the probe's note of the status event.
void ProbeAudio() {
    static void (*status)() = nullptr;
    status = g_AudioHooks.post_system_status;
    g_AudioHooks.post_system_status = [] {
        Probe::Note("audio status");
        RunnerHook_Call(status);
    };
}

void InstallStandInsAfterStart() {
    InstallRoomStandIns();
    ProbeInput();
    InstallFrameProbes();
    ProbeAudio();
}

// Stand-ins for the subsystems not built yet, and the start-up and shut-down
// calls worth seeing.
void InstallStandIns() {
    RunnerHooks_Reset();
    g_DrawHooks.start_frame = [] {
        if (!g_GameRunning) return Probe::Note("start frame");
        Probe::frames.emplace_back();
        Probe::in_frame = true;
    };
    g_DrawHooks.end_frame = [](bool present) {
        Probe::Note(present ? "present" : "no present");
        Probe::in_frame = false;
    };
    PROBE(g_ServiceHooks.gc_frame_step, "gc");
    PROBE(g_InputHooks.update, "input");
    PROBE(g_RoomHooks.collisions, "collisions");
    PROBE(g_DrawHooks.draw_all, "draw");
    PROBE(g_RoomHooks.scroll_backgrounds, "scroll");
    InstallRoomStandIns();
    PROBE(g_InputHooks.init, "input start");
    PROBE(g_AudioHooks.post_system_status, "audio status");
    PROBE(g_InputHooks.end, "input end");
    PROBE(g_RoomHooks.save_high_scores, "save scores");
    PROBE(g_RoomHooks.free_rooms, "free rooms");
    PROBE(g_DrawHooks.shutdown, "graphics shut down");
}

// The probe object: one instance whose events log themselves; its alarm sets
// itself again and the key A is held and pressed in every step.
void MakeProbeObject(events_test::World& world) {
    world.AddObject(kProbeObject);
    auto log = [&world](int32_t type, int32_t subtype, const std::string& name) {
        world.On(kProbeObject, type, subtype, [name](CInstance*, CInstance*) { Probe::Note(name); });
    };
    log(ev_step, ev_step_begin, "begin step");
    log(ev_step, ev_step_normal, "step");
    log(ev_step, ev_step_end, "end step");
    log(ev_keyboard, kKeyA, "keyboard");
    log(ev_keypress, kKeyA, "key press");
    world.On(kProbeObject, ev_alarm, 0, [](CInstance* self, CInstance*) {
        Probe::Note("alarm");
        self->SetAlarm(0, 1);
    });
    ASSERT_TRUE(world.Prepare());
    g_StepInputHooks.key_held = [](int32_t key) { return key == kKeyA; };
    g_StepInputHooks.key_pressed = [](int32_t key) { return key == kKeyA; };
    world.Place(kProbeObject)->SetAlarm(0, 1);
}

const Names kFrame = {"gc",       "input",      "begin step", "alarm", "keyboard", "key press", "step",
                      "boundary", "collisions", "end step",   "draw",  "scroll",   "present"};

class InProcessTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("rodoro_run_" + std::to_string(getpid()));
        fs::create_directories(s_folder);
        for (const char* name : {"a.win", "b.win"}) {
            ChildProcess pack(std::string(ZR_BIN_DIR) + "/datapack",
                              {std::string(ZR_SOURCE_DIR) + "/content/manifest.txt", "-o", File(name)});
            ASSERT_EQ(pack.WaitForExit(std::chrono::seconds(60)), 0) << pack.Stderr();
        }
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }

    void SetUp() override {
        Probe::Reset();
        InstallStandIns();
    }
    void TearDown() override {
        RunnerHooks_Reset();
        Console_SetLoaderFollowsDebug(false);
        g_DebugOutputFileName.clear();
    }

    static std::string File(const char* name) { return (s_folder / name).string(); }

    static inline fs::path s_folder;
};

TEST_F(InProcessTest, HundredTwentyFramesRunTheStepInOrder) {
    RunnerHarness harness({File("a.win"), {}, 7, 1000000, InstallStandInsAfterStart});
    ASSERT_TRUE(harness.Start());
    // The start installs the real collision pass: the probe notes it, then runs it.
    static void (*collisions)() = g_RoomHooks.collisions;
    ASSERT_NE(collisions, nullptr);
    g_RoomHooks.collisions = [] {
        Probe::Note("collisions");
        collisions();
    };
    EXPECT_EQ(Probe::outside, (Names{"input start", "start frame", "start game", "audio status"}));
    int64_t start = harness.Clock().Now();
    {
        events_test::World world;
        MakeProbeObject(world);
        Probe::goto_frame = 60;
        EXPECT_EQ(harness.StepFrames(120), 120);
    }
    ASSERT_EQ(Probe::frames.size(), 120u);
    for (size_t i = 0; i < Probe::frames.size(); ++i) {
        if (i + 1 == 60) continue;
        ASSERT_EQ(Probe::frames[i], kFrame) << "frame " << i + 1;
    }
    // The room change asked for by frame 60's step event ends that step at
    // once, skips the present, and is acted on after the frame.
    Names cut(kFrame.begin(), std::find(kFrame.begin(), kFrame.end(), "step") + 1);
    cut.push_back("no present");
    EXPECT_EQ(Probe::frames[59], cut);
    EXPECT_EQ(Probe::outside.back(), "switch 2");
    EXPECT_EQ(g_FrameCounter, 119);

    // Without a room the target rate is 60: 120 frames take two seconds of
    // the fake clock, and the count of frames per second has caught up.
    EXPECT_EQ(g_FrameLoop.target_rate, 60);
    EXPECT_NEAR(static_cast<double>(harness.Clock().Now() - start), 120 * 16666.0, 16666.0);
    EXPECT_NEAR(g_Fps, 60, 1);

    Probe::outside.clear();
    EXPECT_FALSE(harness.End());
    EXPECT_EQ(Probe::outside,
              (Names{"room end (game)", "input end", "save scores", "free rooms", "graphics shut down"}));
}

TEST_F(InProcessTest, StartUpLabelsGoToTheDebugOutputFile) {
    std::string log = File("debug.txt");
    RunnerHarness harness({File("a.win"), {"-debugoutput", log}, 7, 1000000});
    ASSERT_TRUE(harness.Start());
    harness.End();
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const char* labels[] = {"Create Error Form",
                            "Get Resolution",
                            "HighScore..",
                            "Math..",
                            "File..",
                            "DS..",
                            "Quenby..",
                            "Fini",
                            "Create Window",
                            "Init Graphics",
                            "IO Init",
                            "Process Messages",
                            "Splash!",
                            "Start Frame",
                            "Part Create Textures",
                            "Debug Init Remote Interface",
                            "VM Init",
                            "Create Score Form",
                            "Create Load Form",
                            "Do The Work",
                            "PrepareGame()",
                            "Run_Start"};
    size_t at = 0;
    for (const char* label : labels) {
        size_t found = text.find(std::string(label) + "\n", at);
        ASSERT_NE(found, std::string::npos) << label << " after offset " << at << " in\n" << text;
        at = found;
    }
}

TEST_F(InProcessTest, QuitEndsTheRunAndTheExitFileRunsNext) {
    RunnerHarness harness({File("a.win"), {"-exit", File("b.win")}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(harness.StepFrames(3), 3);
    platform::Window_PostQuit();
    EXPECT_EQ(harness.StepFrames(10), 1) << "the quit message ends the loop after the frame";
    ASSERT_TRUE(harness.End());

    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(Parameter_String(0), "-game");
    EXPECT_EQ(Parameter_String(1), File("b.win"));
    EXPECT_EQ(g_GameFileName, File("b.win"));
    EXPECT_TRUE(g_CommandLine.exit_file.empty());
    EXPECT_EQ(harness.StepFrames(2), 2);
    platform::Window_PostQuit();
    harness.StepFrames(1);
    EXPECT_FALSE(harness.End()) << "the exit file's own run has nothing to return to";
}

TEST_F(InProcessTest, RelaunchRequestRunsTheOtherGameAndComesBack) {
    RunnerHarness harness({File("a.win"), {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    harness.StepFrames(2);
    // A quote in the file name stays part of the name: it is one argument.
    std::string quoted = File("b.win") + "\" -noaudio \"";
    fs::copy_file(File("b.win"), quoted, fs::copy_options::overwrite_existing);
    Runner_RequestRelaunch(quoted, File("a.win"), "/tmp/launched-save/");
    EXPECT_EQ(harness.StepFrames(5), 1);
    EXPECT_EQ(g_NewRoom, kRoomChangeRelaunch);
    ASSERT_TRUE(harness.End());

    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(g_GameFileName, quoted);
    EXPECT_FALSE(g_CommandLine.audio_off);
    EXPECT_EQ(Parameter_Count(), 4);
    EXPECT_TRUE(g_GameData.launched);
    EXPECT_EQ(GetSavePrePend(), "/tmp/launched-save/");
    EXPECT_EQ(harness.StepFrames(2), 2);
    platform::Window_PostQuit();
    harness.StepFrames(1);
    ASSERT_TRUE(harness.End()) << "the launched game returns to the one that launched it";

    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(g_GameFileName, File("a.win"));
    EXPECT_FALSE(g_GameData.launched);
    EXPECT_NE(GetSavePrePend(), "/tmp/launched-save/");
    platform::Window_PostQuit();
    harness.StepFrames(1);
    EXPECT_FALSE(harness.End());
}

} // namespace
