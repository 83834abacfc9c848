// The frame a frame argument below 0 stands for, through the real engine
// wiring (a tool-built game with a four-frame sprite, run by the harness):
// the sprite builtins draw the calling instance's image index rounded down,
// the direct-call form of compiled code its image index truncated toward
// zero, both wrapped into the sprite's frames; with self not an instance
// (the global object of room creation code) frame 0.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/sprites/sprite/sprite_draw.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/support/golden_image.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallBuiltin;
using test_support::CallNumber;
using test_support::Real;

constexpr int32_t kSize = 4;
// Frames 0 to 3: red, green, blue, yellow.
const uint32_t kFrameColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};

datapack::Picture Solid(uint32_t colour) {
    datapack::Picture p{kSize, kSize, {}};
    for (int32_t i = 0; i < kSize * kSize; ++i)
        p.rgba.insert(p.rgba.end(), {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255});
    return p;
}

struct Case {
    float image_index; // NaN: self is the global object
    int32_t builtin_frame;
    int32_t direct_frame;
};
const float kGlobal = std::nanf("");
const Case kCases[] = {
    {2.7f, 2, 2},  {0.2f, 0, 0},  {3.99f, 3, 3}, {-0.5f, 3, 0},   // floor -1 wraps to 3; truncated 0
    {-1.0f, 3, 3}, {-2.5f, 1, 2}, {5.5f, 1, 1},  {kGlobal, 0, 0}, // floor -3 wraps to 1; truncated -2 to 2
};
constexpr int32_t kCaseCount = int32_t(std::size(kCases));

uint32_t PixelAt(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y) {
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Each case in a column: the builtin's frame on the top row, the direct
// form's below.
TEST(DefaultFrameRunTest, AFrameBelowZeroDrawsTheImageIndexRoundedDownOrTruncatedForCompiledCode) {
    datapack::GameDescription game = MinimalGame();
    datapack::Sprite sprite{"sFour", kSize, kSize};
    for (uint32_t colour : kFrameColours)
        sprite.frames.push_back(Solid(colour));
    game.sprites = {sprite};
    game.objects.resize(1);
    game.objects[0].name = "oFour";
    game.objects[0].sprite = 0;
    game.rooms[0].instances = {{100, 100, 0, 100001}};
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / ("default_frame_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        RunnerHarness harness({file.string(), {"-headless"}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        CInstance* instance = Instance_FindById(100001);
        ASSERT_NE(instance, nullptr);
        GR_StartFrame();
        const int32_t width = kCaseCount * kSize, height = 2 * kSize;
        const double surface = CallNumber("surface_create", {Real(width), Real(height)});
        ASSERT_GE(surface, 0);
        CallNumber("surface_set_target", {Real(surface)});
        CallNumber("draw_clear_alpha", {Real(0), Real(1)});
        for (int32_t i = 0; i < kCaseCount; ++i) {
            const Case& c = kCases[i];
            CInstance* self = instance;
            if (std::isnan(c.image_index))
                self = Instance_GlobalSelf();
            else
                instance->image_index = c.image_index;
            const float x = float(i * kSize);
            CallNumber("draw_sprite", {Real(0), Real(-1), Real(x), Real(0)}, self);
            Sprite_DrawSimple(self, 0, -1, x, float(kSize));

            // sprite_get_texture takes the same frame as the drawing builtins.
            RValue texture = CallBuiltin("sprite_get_texture", {Real(0), Real(-1)}, self);
            RValue expected = CallBuiltin("sprite_get_texture", {Real(0), Real(c.builtin_frame)}, self);
            EXPECT_EQ(texture.v64, expected.v64) << "image_index " << c.image_index;
            RValue_Free(&texture);
            RValue_Free(&expected);
        }
        CallNumber("surface_reset_target", {});
        const std::vector<uint8_t> pixels = GR_Surface_GrabPixels(int32_t(surface), 0, 0, width, height);
        CallNumber("surface_free", {Real(surface)});
        GR_EndFrame(false);
        ASSERT_EQ(pixels.size(), size_t(width) * size_t(height) * 4);
        for (int32_t i = 0; i < kCaseCount; ++i) {
            const Case& c = kCases[i];
            EXPECT_EQ(PixelAt(pixels, width, i * kSize + 1, 1), kFrameColours[c.builtin_frame])
                << "draw_sprite, image_index " << c.image_index;
            EXPECT_EQ(PixelAt(pixels, width, i * kSize + 1, kSize + 1), kFrameColours[c.direct_frame])
                << "Sprite_DrawSimple, image_index " << c.image_index;
        }
        EXPECT_TRUE(MatchesGolden("tests/sprites/golden/default_frames.png", pixels, width, height));
        harness.End();
    }
    fs::remove(file);
}

} // namespace
