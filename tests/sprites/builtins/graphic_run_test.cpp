// The graphic and GPU-state builtins through the real engine wiring: a data
// file written by the data-file tool with a two-frame sprite on a texture
// page, run in-process by the test harness. Scripts' calls draw a sprite
// frame and a textured primitive built from sprite_get_texture and
// sprite_get_uvs onto a surface, and the GPU state map restores the blend
// mode.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/core/system/error_report.h"
#include "engine/core/value/value_array.h"
#include "engine/ds/ds_services.h"
#include "engine/testing/test_harness.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/sprites/support/sprite_fixtures.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallBuiltin;
using test_support::CallNumber;
using test_support::Real;

TEST(GraphicRunTest, ScriptsDrawSpriteFramesAndTexturedPrimitivesOntoASurface) {
    datapack::GameDescription game = MinimalGame();
    game.header.window_width = 32;
    game.header.window_height = 32;
    datapack::Sprite dots{"sDots", 4, 4};
    dots.frames = {sprite_test::Frame(4, 4, 10), sprite_test::Frame(4, 4, 200)};
    game.sprites = {dots};
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / ("graphic_run_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    {
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        ASSERT_TRUE(g_Version2Mode);
        GR_StartFrame();

        const double surface = CallNumber("surface_create", {Real(16), Real(8)});
        ASSERT_GE(surface, 0);
        EXPECT_EQ(CallNumber("surface_set_target", {Real(surface)}), 1);
        CallNumber("draw_clear_alpha", {Real(0), Real(0)});
        CallNumber("draw_sprite", {Real(0), Real(0), Real(0), Real(0)});

        // Frame 1 through its texture value and texture coordinates.
        RValue texture = CallBuiltin("sprite_get_texture", {Real(0), Real(1)});
        RValue uvs = CallBuiltin("sprite_get_uvs", {Real(0), Real(1)});
        ASSERT_EQ(uvs.Kind(), VALUE_ARRAY);
        ASSERT_EQ(uvs.arr->m_Rows[0].m_Length, 8);
        const RValue* uv = uvs.arr->m_Rows[0].m_Items;
        const double u0 = uv[0].real, v0 = uv[1].real, u1 = uv[2].real, v1 = uv[3].real;
        EXPECT_LT(u0, u1);
        EXPECT_LT(v0, v1);
        EXPECT_EQ(uv[6].real, 1);
        std::vector<RValue> begin = {Real(5)}; // triangle strip
        begin.push_back(texture);
        CallBuiltin("draw_primitive_begin_texture", std::move(begin));
        CallNumber("draw_vertex_texture", {Real(8), Real(0), Real(u0), Real(v0)});
        CallNumber("draw_vertex_texture", {Real(12), Real(0), Real(u1), Real(v0)});
        CallNumber("draw_vertex_texture", {Real(8), Real(4), Real(u0), Real(v1)});
        CallNumber("draw_vertex_texture", {Real(12), Real(4), Real(u1), Real(v1)});
        CallNumber("draw_primitive_end");
        EXPECT_EQ(CallNumber("surface_reset_target"), 1);
        RValue_Free(&uvs);

        // Frames carry their tag in red over white green and blue.
        EXPECT_EQ(CallNumber("surface_getpixel", {Real(surface), Real(1), Real(1)}), 10 + 0xFFFF00);
        EXPECT_EQ(CallNumber("surface_getpixel", {Real(surface), Real(9), Real(2)}), 200 + 0xFFFF00);
        EXPECT_EQ(CallNumber("surface_getpixel_ext", {Real(surface), Real(14), Real(2)}), 0);

        // The GPU state as a map restores what scripts changed.
        CallNumber("gpu_set_blendmode", {Real(2)});
        const double state = CallNumber("gpu_get_state");
        CallNumber("gpu_set_blendmode_ext_sepalpha", {Real(1), Real(2), Real(3), Real(4)});
        EXPECT_EQ(CallNumber("gpu_get_blendmode"), -1);
        CallNumber("gpu_set_state", {Real(state)});
        EXPECT_EQ(CallNumber("gpu_get_blendmode"), 2);

        CallNumber("surface_free", {Real(surface)});
        EXPECT_EQ(CallNumber("surface_exists", {Real(surface)}), 0);
        GR_EndFrame(false);
        harness.End();
    }
    fs::remove(file);
}

// A sprite font starting at the top of the character range, then a merge:
// saving a frame reads the frames of a sprite on the game data's pages back
// into bitmaps; the sprite still draws from the pages, so it is still not a
// duplicate that can take merged frames.
TEST(GraphicRunTest, ASavedSpriteOnTheDataPagesTakesNoMergedFrames) {
    datapack::GameDescription game = MinimalGame();
    datapack::Sprite dots{"sDots", 4, 4};
    dots.frames = {sprite_test::Frame(4, 4, 10), sprite_test::Frame(4, 4, 200)};
    game.sprites = {dots};
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / ("graphic_merge_" + std::to_string(getpid()) + ".win");
    const fs::path saved = fs::temp_directory_path() / ("graphic_merge_" + std::to_string(getpid()) + ".png");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        RunnerHarness harness({file.string(), {"-headless"}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        RValue path = test_support::Text(saved.string().c_str());
        CallNumber("sprite_save", {Real(0), Real(1), RValue(path)});
        RValue_Free(&path);
        // A position that is not a number reads no pixel.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(CallNumber("draw_getpixel", {Real(nan), Real(nan)}), 0);
        // A font from the sprite's two frames whose first character is the
        // largest integer: the second character's code wraps. Separations
        // at the ends of the integer range wrap the advance alike.
        EXPECT_GE(CallNumber("font_add_sprite", {Real(0), Real(2147483647), Real(0), Real(0)}), 0);
        for (double separation : {2147483647.0, -2147483648.0})
            EXPECT_GE(CallNumber("font_add_sprite", {Real(0), Real(65), Real(1), Real(separation)}), 0);
        CallNumber("sprite_merge", {Real(0), Real(0)});
        EXPECT_EQ(CallNumber("sprite_get_number", {Real(0)}), 2);
        EXPECT_NE(Error_LastMessage().find(
                      "sprite_merge() requires the destination sprite to have been duplicated"),
                  std::string::npos);
        GR_StartFrame();
        const double surface = CallNumber("surface_create", {Real(8), Real(8)});
        CallNumber("surface_set_target", {Real(surface)});
        for (int32_t frame = 0; frame < 4; ++frame)
            CallNumber("draw_sprite", {Real(0), Real(frame), Real(0), Real(0)});
        CallNumber("surface_reset_target", {});
        CallNumber("surface_free", {Real(surface)});
        GR_EndFrame(false);
        EXPECT_TRUE(harness.Running());
        harness.End();
    }
    fs::remove(file);
    fs::remove(saved);
}

// screen_save_part clips its rectangle to the window: corners and sizes at
// the ends of the integer range leave nothing to save (their sums overflowed
// the 32-bit range); a rectangle inside the window is saved.
TEST(GraphicRunTest, ScreenPartsAtTheEndsOfTheRangeSaveNothing) {
    const std::vector<uint8_t> bytes = WriteGame(MinimalGame());
    const fs::path file = fs::temp_directory_path() / ("graphic_screen_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        RunnerHarness harness({file.string(), {"-headless"}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        const auto saves = [](double x, double y, double w, double h) {
            CallNumber("file_delete", {test_support::Text("part.png")});
            CallNumber("screen_save_part",
                       {test_support::Text("part.png"), Real(x), Real(y), Real(w), Real(h)});
            return CallNumber("file_exists", {test_support::Text("part.png")}) != 0;
        };
        const double low = -2147483648.0, high = 2147483647.0;
        EXPECT_FALSE(saves(low, low, low, low));
        EXPECT_FALSE(saves(low, 0, high, 4));
        EXPECT_FALSE(saves(high, high, high, high));
        EXPECT_FALSE(saves(0, 0, high, low));
        EXPECT_TRUE(saves(0, 0, 4, 4));
        EXPECT_TRUE(harness.Running());
        harness.End();
    }
    fs::remove(file);
}

} // namespace
