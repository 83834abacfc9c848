// Frames drawn as one-colour shapes, on a data file written by the data-file
// tool and run in-process by the test harness: a 16 x 16 ring whose texels
// are all opaque or clear, and the same ring with one half-transparent texel
// in its middle, on one texture page. The shapes are drawn only where they
// give the pixels of the silhouette composite; otherwise nothing is drawn.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/sprites/sprite/sprite_draw.h"
#include "engine/testing/test_harness.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/sprites/support/builtin_values.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallBuiltin;
using test_support::CallNumber;
using test_support::Real;

constexpr int32_t kEdge = 16;

// A ring: opaque white between radii 4 and 7 of the centre, clear elsewhere;
// with `soft`, the centre texel at alpha 128.
datapack::Picture Ring(bool soft) {
    datapack::Picture p{kEdge, kEdge, std::vector<uint8_t>(size_t(kEdge) * kEdge * 4, 0)};
    for (int32_t y = 0; y < kEdge; ++y) {
        for (int32_t x = 0; x < kEdge; ++x) {
            const int32_t dx = 2 * x + 1 - kEdge, dy = 2 * y + 1 - kEdge, d = dx * dx + dy * dy;
            uint8_t* px = &p.rgba[size_t(y * kEdge + x) * 4];
            if (d >= 64 && d <= 196) px[0] = px[1] = px[2] = px[3] = 255;
        }
    }
    if (soft) p.rgba[size_t(8 * kEdge + 8) * 4 + 3] = 128, p.rgba[size_t(8 * kEdge + 8) * 4] = 255;
    return p;
}

// The world matrix moved by dx pixels.
void MoveWorld(double dx) {
    CallNumber(
        "matrix_set",
        test_support::Args{Real(2), CallBuiltin("matrix_build", {Real(dx), Real(0), Real(0), Real(0), Real(0),
                                                                 Real(0), Real(1), Real(1), Real(1)})});
}

bool Opaque(const datapack::Picture& p, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < p.width && y < p.height && p.rgba[size_t(y * p.width + x) * 4 + 3] == 255;
}

class SpriteShapes : public ::testing::Test {
  protected:
    void SetUp() override {
        datapack::GameDescription game = MinimalGame();
        datapack::Sprite hard{"sHard", kEdge, kEdge}, soft{"sSoft", kEdge, kEdge};
        hard.origin_x = hard.origin_y = soft.origin_x = soft.origin_y = 8;
        hard.frames = {Ring(false)};
        soft.frames = {Ring(true)};
        game.sprites = {hard, soft};
        const std::vector<uint8_t> bytes = WriteGame(game);
        m_file = fs::temp_directory_path() / ("sprite_shapes_" + std::to_string(getpid()) + ".win");
        std::ofstream(m_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        m_harness = std::make_unique<RunnerHarness>(
            RunnerHarness::Settings{m_file.string(), {"-headless"}, 1, 1000000});
        ASSERT_TRUE(m_harness->Start());
        ASSERT_EQ(m_harness->StepFrames(1), 1);
        GR_StartFrame();
        GR_SetTextureInterpolation(false);
    }
    void TearDown() override {
        if (m_harness != nullptr) {
            GR_EndFrame(false);
            m_harness->End();
        }
        fs::remove(m_file);
    }

    // A 48 x 32 surface cleared to opaque grey, what `draw` does on it, and
    // its pixels; `drawn` tells whether the shapes were drawn.
    std::vector<uint8_t> Picture(const std::function<bool()>& draw, bool* drawn) {
        const double surface = CallNumber("surface_create", {Real(48), Real(32)});
        CallNumber("surface_set_target", {Real(surface)});
        CallNumber("draw_clear_alpha", {Real(0x808080), Real(1)});
        *drawn = draw();
        CallNumber("surface_reset_target");
        std::vector<uint8_t> pixels = GR_Surface_GrabPixels(int32_t(surface), 0, 0, 48, 32);
        CallNumber("surface_free", {Real(surface)});
        return pixels;
    }

    fs::path m_file;
    std::unique_ptr<RunnerHarness> m_harness;
};

TEST_F(SpriteShapes, AnOpaqueOrClearFrameIsDrawnAsItsShapeInOneColour) {
    // Two copies, the second mirrored and twice as tall: every texel of
    // alpha 255 becomes red at full alpha, everything else keeps the grey.
    const float at[2][2] = {{10, 10}, {30, 16}};
    bool drawn = false;
    const std::vector<uint8_t> pixels = Picture(
        [&] {
            const float first[1][2] = {{at[0][0], at[0][1]}};
            const float second[1][2] = {{at[1][0], at[1][1]}};
            return Sprite_DrawShapes(nullptr, 0, 0, first, 1, 1, 1, 0x0000FF, 1) &&
                   Sprite_DrawShapes(nullptr, 0, 0, second, 1, -1, 2, 0x0000FF, 1);
        },
        &drawn);
    ASSERT_TRUE(drawn);
    const datapack::Picture ring = Ring(false);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 48; ++x) {
            // The frame texel under the pixel's centre for each copy (origin
            // 8, 8; the second runs right to left, two pixels a texel down).
            const bool first = Opaque(ring, x - 10 + 8, y - 10 + 8);
            const bool second = Opaque(ring, 30 - x + 7, int32_t(std::floor((y - 16 + 0.5) / 2)) + 8);
            const uint8_t* p = &pixels[size_t(y * 48 + x) * 4];
            const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255;
            const bool grey = p[0] == 0x80 && p[1] == 0x80 && p[2] == 0x80 && p[3] == 255;
            ASSERT_TRUE(first || second ? red : grey) << "pixel " << x << ", " << y;
        }
    }
}

TEST_F(SpriteShapes, ShapesThatCouldDifferFromTheCompositeAreNotDrawn) {
    const float whole[1][2] = {{16, 16}}, half[1][2] = {{16.5f, 16}};
    struct Case {
        const char* what;
        std::function<void()> state; // undone after the case
        int32_t sprite;
        const float (*at)[2];
        float xscale, alpha;
    };
    const Case cases[] = {
        {"a half-transparent texel", [] {}, 1, whole, 1, 1},
        {"half a pixel", [] {}, 0, half, 1, 1},
        {"a scale of 1.5", [] {}, 0, whole, 1.5f, 1},
        {"half alpha", [] {}, 0, whole, 1, 0.5f},
        {"the added blend", [] { CallNumber("gpu_set_blendmode", {Real(1)}); }, 0, whole, 1, 1},
        {"interpolation", [] { GR_SetTextureInterpolation(true); }, 0, whole, 1, 1},
        {"the alpha test", [] { CallNumber("gpu_set_alphatestenable", {Real(1)}); }, 0, whole, 1, 1},
        {"fog",
         [] {
             CallNumber("gpu_set_fog", {Real(1), Real(0xFF), Real(0), Real(10)});
         },
         0, whole, 1, 1},
        {"only red written",
         [] {
             CallNumber("gpu_set_colorwriteenable", {Real(1), Real(0), Real(0), Real(0)});
         },
         0, whole, 1, 1},
        {"a world moved half a pixel", [] { MoveWorld(0.5); }, 0, whole, 1, 1},
    };
    bool drawn = true;
    const std::vector<uint8_t> grey = Picture([] { return false; }, &drawn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> pixels = Picture(
            [&] {
                c.state();
                const bool result =
                    Sprite_DrawShapes(nullptr, c.sprite, 0, c.at, 1, c.xscale, 1, 0x0000FF, c.alpha);
                CallNumber("gpu_set_blendmode", {Real(0)});
                GR_SetTextureInterpolation(false);
                CallNumber("gpu_set_alphatestenable", {Real(0)});
                CallNumber("gpu_set_fog", {Real(0), Real(0), Real(0), Real(1)});
                CallNumber("gpu_set_colorwriteenable", {Real(1), Real(1), Real(1), Real(1)});
                MoveWorld(0);
                return result;
            },
            &drawn);
        EXPECT_FALSE(drawn);
        EXPECT_EQ(pixels, grey);
    }
    // The same frame, plainly: drawn.
    Picture([&] { return Sprite_DrawShapes(nullptr, 0, 0, whole, 1, 1, 1, 0x0000FF, 1); }, &drawn);
    EXPECT_TRUE(drawn);
}

} // namespace
