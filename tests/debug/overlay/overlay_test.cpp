// The debug overlay: its timing markers, the hidden tap sequences, and the
// bars with the frame-rate line drawn over a run, compared with golden
// images.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/system/timing.h"
#include "engine/debug/overlay/debug_overlay.h"
#include "engine/debug/overlay/debug_timing.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/data/data_format.h"
#include "engine/testing/fake_clock.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/support/golden_image.h"
#include "tests/support/scoped_hooks.h"

namespace {

struct KeptFlags {
    KeptFlags() : saved(g_CommandLine.diagnostics_flags) {}
    ~KeptFlags() { g_CommandLine.diagnostics_flags = saved; }
    uint32_t saved;
};

TEST(DebugTiming, MarkersNestAndTheFrameKeepsTheFirst1024) {
    FakeClock clock(5000);
    DebugTiming_Reset();
    clock.Advance(10);
    DebugTiming_Begin(0xFF00FF00, "IO");
    clock.Advance(20);
    DebugTiming_Begin(0xFF0000FF, "inner");
    clock.Advance(30);
    DebugTiming_End();
    DebugTiming_End();
    ASSERT_EQ(DebugTiming_MarkerCount(), 3);
    EXPECT_STREQ(DebugTiming_Marker(0).name, "Total");
    EXPECT_EQ(DebugTiming_Marker(1).start, 5010u);
    EXPECT_EQ(DebugTiming_Marker(1).end, 5060u);
    EXPECT_EQ(DebugTiming_Marker(2).start, 5030u);
    EXPECT_EQ(DebugTiming_Marker(2).end, 5060u);

    // Past the limit a marker is refused, and its end closes nothing else.
    DebugTiming_Begin(0xFF808080, "outer");
    for (int32_t i = 0; i < 2000; ++i) {
        DebugTiming_Begin(0xFF008080, "many");
        DebugTiming_End();
    }
    EXPECT_EQ(DebugTiming_MarkerCount(), kDebugTimingMaxMarkers);
    DebugTiming_Begin(0xFF008080, "refused");
    clock.Advance(7);
    DebugTiming_End();
    clock.Advance(1);
    DebugTiming_End();
    EXPECT_EQ(DebugTiming_Marker(3).end, 5068u); // "outer" closes at its own end
    DebugTiming_CloseFrame();
    EXPECT_EQ(DebugTiming_Marker(0).end, 5068u);
    DebugTiming_EndFrameBegun();
}

// Taps in cells of a 10 x 10 grid over a 200 x 100 surface.
TEST(DebugOverlay, TheHiddenSequencesOpenThePanelAndItsMenuWorksTheSwitches) {
    KeptFlags kept;
    g_CommandLine.diagnostics_flags = 0;
    auto tap = [](int32_t column, int32_t row) {
        DebugOverlay_Tap(column * 20.0f + 5, row * 10.0f + 5, 200, 100);
    };
    const int32_t panel[][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 0}};
    for (const auto& cell : panel)
        tap(cell[0], cell[1]);
    EXPECT_EQ(g_CommandLine.diagnostics_flags, 0u);
    tap(5, 5); // a wrong cell starts again
    for (const auto& cell : panel)
        tap(cell[0], cell[1]);
    tap(8, 8); // within one cell of (9, 9)
    EXPECT_EQ(g_CommandLine.diagnostics_flags, kOverlayVersionPanel);
    DebugOverlay_Tap(-5, 5, 200, 100); // outside the grid: ignored

    const int32_t menu[][2] = {{0, 0}, {0, 0}, {9, 0}, {9, 0}, {0, 0}, {0, 0}, {9, 0}, {9, 0}};
    for (const auto& cell : menu)
        tap(cell[0], cell[1]);
    EXPECT_EQ(g_CommandLine.diagnostics_flags, kOverlayVersionPanel | kOverlayPanelMenu);
    DebugOverlay_Tap(20, 15, 200, 100); // "FPS : OFF"
    DebugOverlay_Tap(20, 35, 200, 100); // "AUDIO : OFF"
    EXPECT_EQ(g_CommandLine.diagnostics_flags,
              kOverlayVersionPanel | kOverlayPanelMenu | kOverlayTimingBar | kOverlayAudio);
    DebugOverlay_Tap(150, 85, 200, 100); // "CLOSE"
    EXPECT_EQ(g_CommandLine.diagnostics_flags, kOverlayTimingBar | kOverlayAudio);
}

// A run with show_debug_overlay(true) on a 192 x 32 window whose object's step takes 10 ms
// and whose draw takes 5 ms of the fake clock: the bars show the update in
// red, the draw in yellow over the dark red total, with the quarter ticks,
// and the line above them the previous frame's rate. show_debug_overlay(false)
// then hides them.
TEST(DebugOverlay, TheBarsAndTheFrameRateAreDrawnOverTheFrame) {
    static FakeClock* clock;
    probe_game::Game game("rodoro_overlay");
    game.description.header.game_name = "overlay";
    game.description.header.window_width = 192;
    game.description.header.window_height = 32;
    const int32_t step = game.Code("zal_step", [](CInstance*) { clock->Advance(10000); });
    const int32_t draw = game.Code("zal_draw", [](CInstance*) { clock->Advance(5000); });
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oBusy", {{ev_step, ev_step_normal, step}, {ev_draw, 0, draw}}));
    datapack::Room room;
    room.name = "rmOnly";
    room.width = 192;
    room.height = 32;
    room.colour = 0x404040;
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms.push_back(room);
    game.Write();

    RunnerHarness::Settings settings{game.file, {}};
    settings.frame_time = 16000;
    RunnerHarness harness(settings);
    ASSERT_TRUE(harness.Start());
    clock = &harness.Clock();
    g_MiscHooks.set_debug_overlay(true); // show_debug_overlay(true)
    ASSERT_EQ(harness.StepFrames(3), 3);
    EXPECT_NEAR(DebugOverlay_ShownRate(), 1000000.0f / 15000.0f, 1.0f);
    EXPECT_TRUE(
        MatchesGolden("tests/debug/golden/overlay_bars.png", GR_Screen_ReadPixels(0, 0, 192, 32), 192, 32));

    g_MiscHooks.set_debug_overlay(false);
    ASSERT_EQ(harness.StepFrames(1), 1);
    EXPECT_EQ(g_CommandLine.diagnostics_flags & kOverlayTimingBar, 0u);
    EXPECT_TRUE(
        MatchesGolden("tests/debug/golden/overlay_hidden.png", GR_Screen_ReadPixels(0, 0, 192, 32), 192, 32));

    // Frames on the fake clock never wait; the runs after this one pace again.
    harness.End();
    EXPECT_TRUE(g_FramePacingOn);
}

// The frame's draw-wait time holds the time of every room clear of the
// frame (one per view drawn: data with layers always clears the depth; none
// for a room of older data that shows no colour) and of the application
// surface's pop once the room is drawn into it. The clock moves one
// microsecond at every read while the frame runs, so each of these takes one.
int64_t s_ticks = 0;
int64_t Tick() {
    return ++s_ticks;
}

TEST(DebugTiming, TheDrawWaitTimeIsTheTimeOfTheFramesRoomClears) {
    struct Case {
        const char* name;
        int32_t major_version;
        bool show_colour;
        int32_t views; // 0: the room drawn without views
        bool application_surface;
        int64_t waits; // the clears, and the application surface's pop
    };
    const Case cases[] = {
        {"no views", 2, true, 0, true, 1 + 1},
        {"two views", 2, true, 2, true, 2 + 1},
        {"two views without the colour", 2, false, 2, true, 2 + 1},
        {"older data with the colour", 1, true, 2, true, 2 + 1},
        {"older data without the colour", 1, false, 2, true, 0 + 1},
        {"no application surface", 2, true, 2, false, 2},
        {"older data, nothing to wait for", 1, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe_game::Game game("rodoro_draw_wait");
        game.description.header.game_name = "draw_wait";
        game.description.header.major_version = c.major_version;
        game.description.header.window_width = 32;
        game.description.header.window_height = 16;
        datapack::Room room;
        room.name = "rmOnly";
        room.width = 32;
        room.height = 16;
        room.show_colour = c.show_colour;
        if (c.views > 0) room.flags = data_format::room::kFlagViewsEnabled;
        for (int32_t v = 0; v < c.views; ++v) {
            datapack::RoomView& view = room.views[size_t(v)];
            view.visible = true;
            view.x = view.y = 0;
            view.width = view.port_width = 16;
            view.height = view.port_height = 16;
            view.port_x = 16 * v;
            view.port_y = 0;
        }
        game.description.rooms.push_back(room);
        game.Write();

        RunnerHarness::Settings settings{game.file, {}};
        settings.frame_time = 16000;
        RunnerHarness harness(settings);
        ASSERT_TRUE(harness.Start());
        if (!c.application_surface) {
            std::vector<RValue> off(1);
            RValue_SetReal(&off[0], 0);
            RValue ignored = test_support::CallBuiltin("application_surface_enable", std::move(off));
            RValue_Free(&ignored);
        }
        ASSERT_EQ(harness.StepFrames(1), 1);
        const Timing_ClockSource fake = Timing_SetClockSource(Tick);
        s_ticks = harness.Clock().Now();
        ASSERT_EQ(harness.StepFrames(1), 1);
        const int64_t wait = DebugTiming_DrawWaitTime();
        Timing_SetClockSource(fake);
        EXPECT_EQ(wait, c.waits);
        harness.End();
    }
}

// The version panel's lines for a game with objects and one without: the
// runner's line marks loaded objects with "*", the game's line carries the
// header's name and its major and minor version.
TEST(DebugOverlay, TheVersionPanelNamesTheGameAndMarksLoadedObjects) {
    ScopedHooks hooks(g_GameDataHooks); // the probe game's link record
    struct Case {
        bool objects;
        const char* runner_line;
    };
    for (const Case c : {Case{true, "Quenby Games Runner v1.0(999)[r32908]*"},
                         Case{false, "Quenby Games Runner v1.0(999)[r32908] "}}) {
        SCOPED_TRACE(c.objects ? "with objects" : "without objects");
        probe_game::Game game("rodoro_overlay_panel");
        game.description.header.game_name = "paneled";
        game.description.header.major_version = 3;
        game.description.header.minor_version = 7;
        datapack::Room room;
        room.name = "rmOnly";
        if (c.objects) {
            game.description.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
            room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
        }
        game.description.rooms.push_back(room);
        game.Write();
        RunnerHarness harness({game.file, {}});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        EXPECT_EQ(DebugOverlay_RunnerLine(), c.runner_line);
        EXPECT_EQ(DebugOverlay_GameLine(), "Game : paneled v3.7");
        harness.End();
    }
}

// "Debug=1" in the "options.ini" beside the game file shows the bar and the
// frame rate as "-debug" does, dropping bits set on the command line.
TEST(DebugOverlay, TheOptionsDebugKeyShowsTheBar) {
    ScopedHooks hooks(g_GameDataHooks); // the probe game's link record
    KeptFlags kept;
    probe_game::Game game("rodoro_overlay_debug_key");
    datapack::Room room;
    room.name = "rmOnly";
    game.description.rooms.push_back(room);
    game.Write();
    const std::filesystem::path folder = std::filesystem::path(game.file).replace_extension("");
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "data.win";
    std::filesystem::copy_file(game.file, file, std::filesystem::copy_options::overwrite_existing);
    struct Case {
        const char* ini;
        uint32_t flags;
    };
    for (const Case c :
         {Case{"[DEFAULT]\nDebug=1\n", kOverlayTimingBar}, Case{"[DEFAULT]\nDebug=0\n", kOverlayAudio}}) {
        SCOPED_TRACE(c.ini);
        std::ofstream(folder / "options.ini") << c.ini;
        RunnerHarness harness({file.string(), {"-audiodebug"}});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        EXPECT_EQ(g_CommandLine.diagnostics_flags, c.flags);
        harness.End();
    }
    std::filesystem::remove_all(folder);
}

} // namespace
