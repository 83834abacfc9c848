// The graphics subsystem through the real engine wiring: a data file written
// by the data-file tool with a texture page, run in-process by the test
// harness. The display opens at the game's window size, the page becomes an
// engine texture that draws, frames present, and the snapshot command's
// screen read-back sees the picture.
#include <filesystem>
#include <fstream>

#include "engine/core/value/value_convert.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/data/texture_handover.h"
#include "engine/runner/host/screen_save.h"
#include "engine/runner/paths/path.h"
#include "engine/testing/test_harness.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/gfx/support/page_image.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/support/console_recorder.h"

namespace {

namespace fs = std::filesystem;

TEST(EngineRunTest, ATexturePageOfTheDataFileDrawsInARunningGame) {
    datapack::GameDescription game = MinimalGame();
    game.header.window_width = 40;
    game.header.window_height = 30;
    std::vector<uint32_t> pixels(8 * 8, Rgb(0, 128, 255));
    pixels[0] = Rgb(255, 0, 0);
    game.textures.push_back({0, 0, PageImage::Raw(8, 8, pixels)});
    game.texture_pages.push_back({{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}});
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / ("gfx_run_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    {
        const uint64_t frames = GR_Batch_Statistics().frame;
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_TRUE(GpuDevice_Exists());
        EXPECT_EQ(g_Display.screen_width, 40);
        EXPECT_EQ(g_Display.screen_height, 30);
        EXPECT_EQ(harness.StepFrames(3), 3);
        // The start-up opens the first frame; each of the three closes one.
        EXPECT_EQ(GR_Batch_Statistics().frame, frames + 3);

        ASSERT_EQ(g_TextureIds.size(), 1u);
        TPageEntry* entry = TPage_Get(0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->texture, g_TextureIds[0]);

        GR_StartFrame();
        GR_Draw_Clear(Rgb(0, 0, 0));
        EXPECT_TRUE(GR_Texture_DrawTPE(entry, 0, 0, 4, 4, 2, 2, 0, 0xFFFFFF, 1));
        GR_Batch_Flush();
        EXPECT_EQ(GR_GetPixel(4, 4), Rgb(255, 0, 0));
        EXPECT_EQ(GR_GetPixel(19, 19), Rgb(0, 128, 255));
        EXPECT_EQ(GR_GetPixel(20, 20), Rgb(0, 0, 0));

        // The snapshot command reads the screen blue first.
        std::vector<uint8_t> screen;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(g_ScreenSaveHooks.read_screen(&screen, &w, &h));
        EXPECT_EQ((std::vector<int32_t>{w, h}), (std::vector<int32_t>{40, 30}));
        EXPECT_EQ(PixelOf(screen, 40, 4, 4), 0xFFFF0000u);
        GR_EndFrame(true);
        harness.End();
    }
    EXPECT_FALSE(GpuDevice_Exists());
    fs::remove(file);
}

// Calls a builtin by name; its result as a number (-99 when undefined).
double Number(const char* name, test_support::Args args) {
    RValue r = test_support::CallBuiltin(name, std::move(args));
    const double value = r.Kind() == VALUE_UNDEFINED ? -99 : RValue_GetReal(&r);
    RValue_Free(&r);
    return value;
}

// A minimal game with one 8 x 8 texture page, written to a temporary file.
fs::path WritePageGame(const std::string& stem) {
    datapack::GameDescription game = MinimalGame();
    game.textures.push_back({0, 0, PageImage::Raw(8, 8, std::vector<uint32_t>(64, Rgb(9, 9, 9)))});
    game.texture_pages.push_back({{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}});
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / (stem + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

// With texture debug messages on, a texture outside every group is reported
// when its GPU copy is made and when it is released; at level 0 nothing is.
TEST(EngineRunTest, TextureUnpackingAndFlushingAreReportedAtTheDebugLevel) {
    const fs::path file = WritePageGame("gfx_report_");
    {
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_TRUE(g_Version2Mode);
        ASSERT_EQ(g_TextureIds.size(), 1u);
        const double id = g_TextureIds[0];
        ConsoleRecorder recorder;
        auto call = [](const char* name, double value) {
            RValue r = test_support::CallBuiltin(name, {RValue(value)});
            RValue_Free(&r);
        };
        call("texture_flush", id);
        call("texture_prefetch", id);
        EXPECT_EQ(recorder.Output(), "") << "level 0 reports nothing";

        call("texture_debug_messages", 2);
        call("texture_flush", id);
        call("texture_flush", id);
        call("texture_prefetch", id);
        call("texture_prefetch", id);
        const std::string size = ", Width: 8, Height 8\n";
        const std::string name = std::to_string(int32_t(id));
        EXPECT_EQ(recorder.Output(), "Texture flushed - Group: None, Texture ID: " + name + size +
                                         "Texture unpacked - Group: None, Texture ID: " + name + size)
            << "only changes are reported";
        call("texture_debug_messages", 0);
    }
    fs::remove(file);
}

// The resource builtins reach the graphics device through the engine's
// wiring: sprites and backgrounds made from surface pixels, and a page's
// texture flushed, reported not ready, and prefetched again.
TEST(EngineRunTest, ResourceBuiltinsGrabSurfacesAndHandleTextures) {
    const fs::path file = WritePageGame("gfx_library_");
    {
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        using N = RValue;
        // A 4 x 4 surface whose right half is green, the rest red.
        const double surface = Number("surface_create", {N(4.0), N(4.0)});
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 16; ++i)
            rgba.insert(rgba.end(), {uint8_t(i % 4 < 2 ? 255 : 0), uint8_t(i % 4 < 2 ? 0 : 255), 0, 255});
        const double buffer = Number("buffer_create", {N(64.0), N(0.0), N(1.0)});
        for (uint8_t b : rgba)
            Number("buffer_write", {N(buffer), N(1.0), N(double(b))});
        Number("buffer_set_surface", {N(buffer), N(surface), N(0.0), N(0.0), N(0.0)});

        const double sprite = Number("sprite_create_from_surface", {N(surface), N(1.0), N(1.0), N(2.0),
                                                                    N(3.0), N(0.0), N(0.0), N(0.0), N(0.0)});
        EXPECT_EQ(Number("sprite_get_width", {N(sprite)}), 2);
        EXPECT_EQ(Number("sprite_get_height", {N(sprite)}), 3);
        const double background = Number("background_create_from_surface",
                                         {N(surface), N(2.0), N(0.0), N(2.0), N(2.0), N(0.0), N(0.0)});
        EXPECT_EQ(Number("background_get_width", {N(background)}), 2);
        const double from_screen = Number("sprite_create_from_screen",
                                          {N(0.0), N(0.0), N(5.0), N(5.0), N(0.0), N(0.0), N(0.0), N(0.0)});
        EXPECT_EQ(Number("sprite_get_width", {N(from_screen)}), 5) << "the screen has pixels to grab";
        // Drawn, the sprite shows the red column then the green one.
        GR_StartFrame();
        GR_Draw_Clear(Rgb(0, 0, 0));
        Number("draw_sprite", {N(sprite), N(0.0), N(10.0), N(10.0)});
        GR_Batch_Flush();
        EXPECT_EQ(GR_GetPixel(10, 10), Rgb(255, 0, 0));
        EXPECT_EQ(GR_GetPixel(11, 12), Rgb(0, 255, 0));
        GR_EndFrame(false);

        const double page = g_TextureIds.at(0);
        Number("texture_flush", {N(page)});
        EXPECT_EQ(Number("texture_is_ready", {N(page)}), 0);
        Number("texture_prefetch", {N(page)});
        EXPECT_EQ(Number("texture_is_ready", {N(page)}), 1);
    }
    fs::remove(file);
}

// Paths and motion grids draw through the drawing primitives: a path as one
// line strip in the draw colour, a grid as a filled cell per cell, red where
// blocked and green where free.
TEST(EngineRunTest, PathsAndMotionGridsDraw) {
    const fs::path file = WritePageGame("gfx_paths_");
    {
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        using N = RValue;
        const double path = Number("path_add", {});
        Number("path_set_closed", {N(path), N(0.0)});
        Number("path_add_point", {N(path), N(0.0), N(0.0), N(100.0)});
        Number("path_add_point", {N(path), N(16.0), N(0.0), N(100.0)});
        const double grid = Number("mp_grid_create", {N(0.0), N(20.0), N(2.0), N(1.0), N(4.0), N(4.0)});
        Number("mp_grid_add_cell", {N(grid), N(1.0), N(0.0)});

        GR_StartFrame();
        GR_Draw_Clear(Rgb(0, 0, 0));
        Number("draw_set_colour", {N(double(0xFF0000))});
        Number("draw_path", {N(path), N(2.0), N(5.0), N(true)});
        Number("draw_set_alpha", {N(1.0)});
        Number("mp_grid_draw", {N(grid)});
        GR_Batch_Flush();
        // The strip runs along row 4 (lines sit half a pixel up and left).
        EXPECT_EQ(GR_GetPixel(6, 4), Rgb(0, 0, 255)) << "the path in the draw colour";
        EXPECT_EQ(GR_GetPixel(6, 6), Rgb(0, 0, 0));
        EXPECT_EQ(GR_GetPixel(1, 21), Rgb(0, 128, 0)) << "a free cell";
        EXPECT_EQ(GR_GetPixel(5, 21), Rgb(255, 0, 0)) << "the blocked cell";
        GR_EndFrame(false);
    }
    fs::remove(file);
}

// A path of many points draws in one walk along its polyline: the segment
// searches of the whole drawing step over fewer segments than the path has
// points, and the strip still lands where the points are.
TEST(EngineRunTest, APathOfManyPointsDrawsInOneWalk) {
    const fs::path file = WritePageGame("gfx_long_path_");
    {
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        using N = RValue;
        const double path = Number("path_add", {});
        Number("path_set_closed", {N(path), N(0.0)});
        // 4096 points along row 8, going back and forth over x 4..27.
        constexpr int32_t kPoints = 4096;
        for (int32_t i = 0; i < kPoints; ++i)
            Number("path_add_point",
                   {N(path), N(double(4 + (i / 23 % 2 == 0 ? i % 23 : 23 - i % 23))), N(8.0), N(100.0)});
        ASSERT_EQ(Number("path_get_number", {N(path)}), kPoints);

        GR_StartFrame();
        GR_Draw_Clear(Rgb(0, 0, 0));
        Number("draw_set_colour", {N(double(0xFF0000))});
        const uint64_t before = g_PathSegmentSteps;
        Number("draw_path", {N(path), N(0.0), N(0.0), N(true)});
        const uint64_t steps = g_PathSegmentSteps - before;
        GR_Batch_Flush();
        EXPECT_LT(steps, uint64_t(kPoints));
        EXPECT_EQ(GR_GetPixel(15, 7), Rgb(0, 0, 255)) << "the path in the draw colour";
        EXPECT_EQ(GR_GetPixel(15, 10), Rgb(0, 0, 0));
        EXPECT_EQ(GR_GetPixel(30, 7), Rgb(0, 0, 0)) << "nothing past the points";
        GR_EndFrame(false);
    }
    fs::remove(file);
}

// A game starts drawing in the default colour its options give; fps_real
// and display_aa read the overlay's frame timer and the device.
TEST(EngineRunTest, TheGameStartsWithItsDrawColourAndReadsItsFrameRate) {
    datapack::GameDescription game = MinimalGame();
    game.options.constants.push_back({"@@DrawColour", "0x0000FF"});
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / ("gfx_colour_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0x0000FFu);
        // fps_real reads the rate of the last frame's processing (a frame of
        // 20 ms: 50) and display_aa the device's multisample levels.
        GR_StartFrame();
        harness.Clock().Advance(20000);
        GR_EndFrame(false);
        RValue name;
        RValue_SetString(&name, "fps_real");
        EXPECT_FLOAT_EQ(float(Number("variable_global_get", {name})), 50.0f);
        RValue_Free(&name);
        ASSERT_NE(g_InstanceVariableHooks.display_aa, nullptr);
        EXPECT_EQ(g_InstanceVariableHooks.display_aa(), int32_t(GpuDevice_MultisampleSupport()));
    }
    fs::remove(file);
}

} // namespace
