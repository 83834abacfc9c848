// The frame's copy of the application surface to the window, drawn by the
// engine's own frame on a game built by the data-file tool: a 64 x 32 room
// (red and green blocks on the room colour) in a 128 x 64 window, so the
// copy doubles every surface pixel. Whatever the post-draw event leaves set
// for the copy (a world transform, a colour write mask, interpolation) shows
// in the window as it does for any stretched draw of the surface.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/view/matrices.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/layers/drawing/layer_draw.h"
#include "engine/testing/test_harness.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using room_pictures::MakeSprite;
using room_pictures::Solid;

constexpr int32_t kSurfaceW = 64, kSurfaceH = 32, kWindowW = 128, kWindowH = 64;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb At(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y) {
    const uint8_t* p = &rgba[size_t(y * width + x) * 4];
    return {p[0], p[1], p[2]};
}

struct CopyCase {
    const char* name;
    std::function<void()> post_draw;
    // The window pixel expected at (x, y), given the plain copy's pixel at
    // any window position (the surface pixel nearest to it) and the window
    // colour; null: the window must differ from the plain copy somewhere.
    std::function<Rgb(int32_t x, int32_t y, const std::function<Rgb(int32_t, int32_t)>& copy,
                      Rgb window_colour)>
        expected;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

const CopyCase kCases[] = {
    {"plain copy", [] {}, [](int32_t x, int32_t y, const auto& copy, Rgb) { return copy(x, y); }},
    {"world matrix moves the copy 8 pixels right",
     [] {
         Matrix4 m;
         Matrix_Identity(&m);
         m.m[12] = 8;
         GR_SetMatrix(kMatrixWorld, m);
     },
     [](int32_t x, int32_t y, const auto& copy, Rgb window) { return x < 8 ? window : copy(x - 8, y); }},
    {"only the red channel is written", [] { GPUState_SetRenderState(24, 1); },
     [](int32_t x, int32_t y, const auto& copy, Rgb window) {
         return Rgb{copy(x, y).r, window.g, window.b};
     }},
    {"interpolation blends the doubled pixels", [] { GR_SetTextureInterpolation(true); }, nullptr},
    // Without the copy the window keeps its clear, and what the post-draw
    // event draws shows on it.
    {"no copy: the post-draw event's square on the window colour",
     [] {
         g_ApplicationSurface.automatic_draw = false;
         GR_Draw_SetColour(0x00FF00);
         GR_Draw_Rectangle(0, 0, 9, 9, false);
     },
     [](int32_t x, int32_t y, const auto&, Rgb window) {
         return x < 10 && y < 10 ? Rgb{0, 255, 0} : window;
     }},
    // The copy covers what the post-draw event drew.
    {"the copy covers the post-draw event's square",
     [] {
         GR_Draw_SetColour(0x00FF00);
         GR_Draw_Rectangle(0, 0, 9, 9, false);
     },
     [](int32_t x, int32_t y, const auto& copy, Rgb) { return copy(x, y); }},
};

class AppSurfaceCopyTest : public ::testing::TestWithParam<CopyCase> {
  protected:
    void Build(const CopyCase& c) {
        datapack::GameDescription& g = probe.description;
        g.header.game_name = "app_surface_copy";
        g.header.window_width = kWindowW;
        g.header.window_height = kWindowH;
        g.sprites.push_back(MakeSprite("sprRed", Solid(6, 5, 220, 30, 30)));
        g.sprites.push_back(MakeSprite("sprGreen", Solid(9, 7, 30, 200, 60)));
        const std::function<void()> post_draw = c.post_draw;
        const int32_t code = probe.Code("post_draw", [post_draw](CInstance*) { post_draw(); });
        datapack::Object red, green, setter;
        red.name = "oRed";
        red.sprite = 0;
        green.name = "oGreen";
        green.sprite = 1;
        setter.name = "oSetter";
        setter.events.push_back({8, 77, code});
        g.objects = {red, green, setter};
        datapack::Room room;
        room.name = "rmCopy";
        room.width = kSurfaceW;
        room.height = kSurfaceH;
        room.colour = 0x503010;
        room.instances.push_back({5, 3, 0, 100001});
        room.instances.push_back({30, 20, 1, 100002});
        room.instances.push_back({0, 0, 2, 100003});
        g.rooms.push_back(room);
        probe.Write();
    }

    probe_game::Game probe{"zr_app_surface_copy"};
};

TEST_P(AppSurfaceCopyTest, TheWindowShowsTheSurfaceAsTheStretchedDrawPutsIt) {
    const CopyCase& c = GetParam();
    Build(c);
    RunnerHarness harness({probe.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    GR_SetTextureInterpolation(false);
    ASSERT_EQ(harness.StepFrames(1), 1);

    const int32_t surface = g_ApplicationSurface.id;
    ASSERT_TRUE(GR_Surface_Exists(surface));
    ASSERT_EQ(GR_Surface_GetWidth(surface), kSurfaceW);
    ASSERT_EQ(GR_Surface_GetHeight(surface), kSurfaceH);
    const std::vector<uint8_t> app = GR_Surface_GrabPixels(surface, 0, 0, kSurfaceW, kSurfaceH);
    std::vector<uint8_t> window(size_t(kWindowW * kWindowH) * 4);
    ASSERT_TRUE(GpuDevice_ReadBackBuffer(0, 0, kWindowW, kWindowH, window.data()));
    ASSERT_NE(At(app, kSurfaceW, 6, 4), At(app, kSurfaceW, 0, 0)) << "the red block is drawn";
    ASSERT_NE(At(app, kSurfaceW, 31, 21), At(app, kSurfaceW, 0, 0)) << "the green block is drawn";

    const uint32_t colour = Draw_WindowColour();
    const Rgb window_colour{int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    const std::function<Rgb(int32_t, int32_t)> copy = [&](int32_t x, int32_t y) {
        return At(app, kSurfaceW, x / 2, y / 2);
    };
    int32_t differing = 0;
    for (int32_t y = 0; y < kWindowH; ++y) {
        for (int32_t x = 0; x < kWindowW; ++x) {
            const Rgb got = At(window, kWindowW, x, y);
            if (c.expected == nullptr) {
                differing += got == copy(x, y) ? 0 : 1;
                continue;
            }
            const Rgb want = c.expected(x, y, copy, window_colour);
            ASSERT_TRUE(got == want) << "window pixel " << x << ", " << y << " is " << got.r << " " << got.g
                                     << " " << got.b << ", not " << want.r << " " << want.g << " " << want.b;
        }
    }
    if (c.expected == nullptr) EXPECT_GT(differing, 0) << "no pixel of the window was blended";
    harness.End();
}

INSTANTIATE_TEST_SUITE_P(PostDrawStates, AppSurfaceCopyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

} // namespace
