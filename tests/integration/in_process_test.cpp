// Whole runs inside the test process through the harness: a data file built
// by datapack, a fake clock and a fixed seed; a probe stands in for the
// subsystems the step calls and records what each frame did.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/runner/frame/game_load.h"
#include "engine/runner/frame/shutdown.h"
#include "engine/runner/host/game_folders.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/testing/test_harness.h"
#include "platform/window.h"
#include "tests/integration/child_process.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/support/scoped_hooks.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Records the phases of every frame, one list per frame, and the calls made
// outside frames (start-up, game end, shut-down). Inside a frame the probe
// object's event handlers, the stand-ins of the subsystems above the Runner
// and the collision pass's profiler scope write to the same list.
struct Probe {
    static inline std::vector<Names> frames;
    static inline Names outside;
    static inline bool in_frame = false;
    static inline int32_t goto_frame = -1; // frame whose step event requests room 2

    static void Note(const std::string& name) {
        if (in_frame) {
            frames.back().push_back(name);
            if (name == "step" && static_cast<int32_t>(frames.size()) == goto_frame) Command_RoomGoto(2);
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

constexpr int32_t kKeyA = 65;

// Notes `name`, then runs what the engine installed there.
#define PROBE_THEN_RUN(field, name)                                                                          \
    do {                                                                                                     \
        static void (*real)() = nullptr;                                                                     \
        real = field;                                                                                        \
        field = [] {                                                                                         \
            Probe::Note(name);                                                                               \
            RunnerHook_Call(real);                                                                           \
        };                                                                                                   \
    } while (false)

// The probes, put in place once the start-up has installed the engine's own
// hooks: each notes what ran and then runs the engine's hook. Stand-ins
// only where no subsystem fills the slot (the collector, the profiler) and
// for the input state (the key A held and pressed in every step).
void InstallProbes() {
    static void (*start_frame)() = nullptr;
    static void (*end_frame)(bool) = nullptr;
    start_frame = g_DrawHooks.start_frame;
    end_frame = g_DrawHooks.end_frame;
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
    PROBE_THEN_RUN(g_InputHooks.update, "input");
    PROBE_THEN_RUN(g_DrawHooks.draw_all, "draw");
    PROBE_THEN_RUN(g_DrawHooks.init_sprite_textures, "sprite textures");
    PROBE_THEN_RUN(g_InputHooks.init, "input start");
    PROBE_THEN_RUN(g_AudioHooks.post_system_status, "audio status");
    PROBE_THEN_RUN(g_InputHooks.end, "input end");
    PROBE_THEN_RUN(g_InputHooks.save_high_scores, "save scores");
    PROBE_THEN_RUN(g_DrawHooks.shutdown, "graphics shut down");
    g_DebugHooks.profiler_active = [] { return true; };
    g_DebugHooks.profiler_scope_begin = [](int32_t kind, int32_t id) {
        if (kind == kProfilerKindPhase && id == static_cast<int32_t>(ProfilerPhase::HandleCollision))
            Probe::Note("collisions");
    };
    g_StepInputHooks.key_held = [](int32_t key) { return key == kKeyA; };
    g_StepInputHooks.key_pressed = [](int32_t key) { return key == kKeyA; };
}

// The probe game: rooms 0 to 2 at 60 steps a second, each with one probe
// instance whose events log themselves; its alarm sets itself again and the
// key A is held and pressed in every step.
void BuildProbeGame(probe_game::Game& game) {
    auto note = [&game](int32_t type, int32_t subtype, const std::string& name) {
        return datapack::ObjectEvent{type, subtype,
                                     game.Code("zal_" + name, [name](CInstance*) { Probe::Note(name); })};
    };
    const int32_t arm = game.Code("zal_alarm", [](CInstance* self) {
        Probe::Note("alarm");
        self->SetAlarm(0, 1);
    });
    const int32_t create = game.Code("zal_create", [](CInstance* self) { self->SetAlarm(0, 1); });
    std::vector<datapack::ObjectEvent> events = {
        {ev_create, 0, create},
        note(ev_step, ev_step_begin, "begin step"),
        {ev_alarm, 0, arm},
        note(ev_step, ev_step_normal, "step"),
        note(ev_step, ev_step_end, "end step"),
        note(ev_keyboard, kKeyA, "keyboard"),
        note(ev_keypress, kKeyA, "key press"),
    };
    game.description.header.game_name = "probe";
    game.description.objects.push_back(datapack::ObjectWithEvents("oProbe", events));
    for (int32_t room = 0; room < 3; ++room) {
        datapack::Room r;
        r.name = "rm" + std::to_string(room);
        r.speed = 60;
        r.instances = {datapack::RoomInstance{10, 10, 0, 100001 + room}};
        game.description.rooms.push_back(r);
    }
    game.Write();
}

const Names kFrame = {"input", "begin step", "alarm",    "keyboard", "key press",
                      "step",  "collisions", "end step", "draw",     "present"};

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
        RunnerHooks_Reset();
    }
    void TearDown() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        Console_SetLoaderFollowsDebug(false);
        g_DebugOutputFileName.clear();
    }

    static std::string File(const char* name) { return (s_folder / name).string(); }

    ScopedHooks<StepInputHooks> m_hooks{g_StepInputHooks};
    static inline fs::path s_folder;
};

TEST_F(InProcessTest, HundredTwentyFramesRunTheStepInOrder) {
    probe_game::Game game("rodoro_probe");
    BuildProbeGame(game);
    RunnerHarness harness({game.file, {}, 7, 1000000, InstallProbes});
    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(Probe::outside, (Names{"sprite textures", "input start", "start frame", "audio status"}));
    EXPECT_EQ(g_CurrentRoom, 0);
    int64_t start = harness.Clock().Now();
    Probe::goto_frame = 60;
    EXPECT_EQ(harness.StepFrames(120), 120);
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
    EXPECT_EQ(g_CurrentRoom, 2);
    EXPECT_EQ(g_FrameCounter, 119);

    // At 60 steps a second, 120 frames take two seconds of the fake clock,
    // and the count of frames per second has caught up.
    EXPECT_EQ(g_FrameLoop.target_rate, 60);
    EXPECT_NEAR(static_cast<double>(harness.Clock().Now() - start), 120 * 16666.0, 16666.0);
    EXPECT_NEAR(g_Fps, 60, 1);

    Probe::outside.clear();
    EXPECT_FALSE(harness.End());
    EXPECT_EQ(Probe::outside, (Names{"input end", "save scores", "graphics shut down"}));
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
                            "GR_D3D_Init()",
                            "Background_InitTextures()",
                            "Sprite_InitTextures()",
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
    RelaunchRequest request;
    request.game_file = quoted;
    request.exit_file = File("a.win");
    request.save_area = "/tmp/launched-save/";
    Runner_RequestRelaunch(std::move(request));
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
