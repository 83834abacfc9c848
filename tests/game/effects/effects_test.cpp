// The scratch-surface cache, silhouettes, outlines, wrapped drawing, HSL
// colours and gradient stencils, on the engine's surfaces (llvmpipe).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tests/game/effects/effects_run.h"
#include "tests/support/golden_image.h"

namespace {

using effects_test::EffectsRun;
using game_test::TestCode;
using namespace game_manifest;
using zal::Value;

constexpr double kBlack = 0;
constexpr double kRed = 255;
constexpr double kWhite = 16777215;
constexpr double kGrey = 0x606060;

class Effects : public EffectsRun {
  protected:
    Value Scratch(double size) { return Call(zal_Script_get_scratch_surface, actor, {size}); }
    Value Scratch(double size, double slot) {
        return Call(zal_Script_get_scratch_surface, actor, {size, slot});
    }
    Value Cell(int row, int column) {
        return TestCode(actor).global(kVar_scratch_surface).get().at(row, column);
    }
};

TEST_F(Effects, TheScratchCacheMakesOneSurfacePerClassAndSlot) {
    const Value a = Scratch(16);
    EXPECT_EQ(Scratch(16).real(), a.real());
    EXPECT_EQ(Scratch(16, 0).real(), a.real());
    const Value b = Scratch(16, 1);
    EXPECT_NE(b.real(), a.real());
    EXPECT_EQ(Cell(4, 0).real(), a.real());
    EXPECT_EQ(Cell(4, 1).real(), b.real());
    EXPECT_EQ(Builtin("surface_get_width", {a}).real(), 16);

    EXPECT_EQ(Cell(0, 0).real(), -1);
    const Value one = Scratch(1);
    EXPECT_EQ(Cell(0, 0).real(), one.real());
    const Value largest = Scratch(2048);
    EXPECT_EQ(Cell(11, 0).real(), largest.real());
    EXPECT_EQ(Builtin("surface_get_width", {Cell(11, 0)}).real(), 2048);

    // A freed surface is made again and the cell takes the new id.
    Builtin("surface_free", {a});
    const Value again = Scratch(16);
    EXPECT_TRUE(Builtin("surface_exists", {again}).truth());
    EXPECT_EQ(Cell(4, 0).real(), again.real());
    EXPECT_TRUE(errors.empty());

    Scratch(4096);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("first index out of bounds request 12 maximum size is 12"),
              std::string::npos);
}

TEST_F(Effects, TheSilhouetteSurfaceHoldsTheScaledFrame) {
    const struct {
        double xscale, yscale;
        int32_t edge;
    } cases[] = {{1, 1, 16}, {-2, 1, 32}, {1, 3, 64}, {0.5, 0.5, 8}};
    for (const auto& c : cases) {
        Place(0, 0, c.xscale, c.yscale);
        const Value surface = Call(zal_Script_get_silhouette_surface, actor, {});
        EXPECT_EQ(Builtin("surface_get_width", {surface}).real(), c.edge) << c.xscale << " x " << c.yscale;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Effects, HslOnTheScaleOf240) {
    const struct {
        double h, s, l, colour;
    } cases[] = {
        {0, 240, 120, 255},   {80, 240, 120, 65280}, {160, 240, 120, 16711680},
        {0, 0, 120, 8421504}, // grey 127.5 rounds to the even 128
        {37, 200, 0, 0},      {0, 0, 0, 0},          {120, 99, 240, 16777215},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(zal_Script_make_color_hsl_240, actor, {c.h, c.s, c.l}).real(), c.colour)
            << c.h << "," << c.s << "," << c.l;
    EXPECT_TRUE(errors.empty());
}

TEST_F(Effects, WrappedCopiesAreDrawnWhereTheyReachIntoTheRoom) {
    // The room is 320 x 180; the heart's origin is its centre. A pixel of the
    // frame's bottom row (x - 6 .. x + 5 at y + 7) shows where a copy lands.
    const int32_t w = 320, h = 180;
    const struct {
        double x, y;
        std::vector<std::pair<int, int>> drawn, empty;
    } cases[] = {
        {100, 100, {{100, 107}}, {{0, 107}, {319, 107}}},
        {316, 100, {{316, 107}, {0, 107}}, {}}, // also at x = -4
        {316, 176, {{316, 7 + 176 - 180}, {1, 3}, {316, 179}, {0, 179}}, {}},
        {327, 100, {{8, 107}}, {{319, 107}}}, // left edge on column 319: only the copy at 7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Place(c.x, c.y);
        const std::vector<uint8_t> picture =
            Picture(w, h, kBlack, [&] { Call(zal_Script_draw_self_wrapped, actor, {}); });
        for (auto [px, py] : c.drawn)
            EXPECT_GT(Pixel(picture, w, px, py)[3], 0) << px << "," << py;
        for (auto [px, py] : c.empty)
            EXPECT_EQ(Pixel(picture, w, px, py)[0], 0) << px << "," << py;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Effects, OutlinesAndSilhouettesAtScalesOneAndTwo) {
    // Left: scale 1 at (12, 12); right: scale 2 at (44, 20). Top row: black
    // outline under the sprite; bottom row: red silhouettes.
    const int32_t w = 72, h = 80;
    const std::vector<uint8_t> picture = Picture(w, h, kGrey, [&] {
        const struct { double x, y, scale; } spots[] = {{12, 12, 1}, {44, 20, 2}};
        for (const auto& spot : spots) {
            Place(spot.x, spot.y, spot.scale, spot.scale);
            Call(zal_Script_draw_outline_ext, actor, {kBlack, 1});
            Builtin("draw_sprite_ext", {heart, 0, spot.x, spot.y, spot.scale, spot.scale, 0, kWhite, 1});
            TestCode(actor).bvar(kBuiltinVar_image_blend) = kRed;
            Call(zal_Script_draw_silhouette, actor, {spot.x, spot.y + 40});
            TestCode(actor).bvar(kBuiltinVar_image_blend) = kWhite;
        }
    });
    EXPECT_TRUE(MatchesGolden("tests/game/effects/golden/outline_silhouette.png", picture, w, h));
    // The outline leaves the draw colour white and the image colour as found.
    EXPECT_EQ(Builtin("draw_get_colour", {}).real(), kWhite);
    EXPECT_EQ(TestCode(actor).bvar(kBuiltinVar_image_alpha).get().real(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Effects, OutlineArgumentsAndItsLimit) {
    // At x = 10.5 the outline rounds to 10, as at x = 10 and as when the
    // position is given; a third argument alone is ignored.
    const int32_t w = 32, h = 32;
    auto outline = [&](double x, std::vector<Value> args) {
        Place(x, 12);
        return Picture(w, h, kBlack, [&] { Call(zal_Script_draw_outline_ext, actor, args); });
    };
    const std::vector<uint8_t> at10 = outline(10, {kWhite, 1});
    EXPECT_EQ(outline(10.5, {kWhite, 1}), at10);
    EXPECT_EQ(outline(3, {kWhite, 1, 10, 12}), at10);
    EXPECT_EQ(outline(10, {kWhite, 1, 50}), at10);
    const std::vector<uint8_t> red = outline(10, {kRed, 0.5});
    const uint8_t* p = Pixel(red, w, 10, 12);
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(TestCode(actor).bvar(kBuiltinVar_image_blend).get().real(), kWhite);

    // A scaled frame whose outline surface would exceed the cache's largest
    // class draws no outline and stops nothing.
    Place(16, 16, 70, 1);
    const std::vector<uint8_t> none = Picture(w, h, kBlack, [&] {
        Call(zal_Script_draw_outline_ext, actor, {kWhite, 1});
    });
    EXPECT_EQ(Pixel(none, w, 16, 16)[0], 0);
    EXPECT_TRUE(errors.empty());
}

// Most outlines are drawn straight into the target as four shapes of the
// frame; each must give the pixels of the outline built as it is written:
// four silhouettes on the outline surface, drawn in the outline's colour.
// The silhouette's scratch surface shows which way was taken: the surfaces
// redraw it, the shapes leave it as it was.
TEST_F(Effects, AnOutlineHasThePixelsOfItsFourSilhouettesOnASurface) {
    const Value trigger = Builtin("asset_get_index", {"sTrigger"});
    const Value block = Builtin("asset_get_index", {"sBlock"});
    const int32_t w = 64, h = 48;
    constexpr double kMarker = 0x123456;
    struct Case {
        const char* what;
        Value sprite;
        double x, y, xscale, yscale, angle, colour, alpha;
        std::function<void()> state; // set before both pictures, undone after
        bool straight;
    };
    auto none = [] {};
    const Case cases[] = {
        {"scale 1", heart, 20, 20, 1, 1, 0, kBlack, 1, none, true},
        {"scale 2, half-pixel x", heart, 24.5, 22, 2, 2, 0, kWhite, 1, none, true},
        {"mirrored", heart, 20, 20, -1, 1, 0, kRed, 1, none, true},
        {"mirrored, stretched", heart, 30, 24, -2, 3, 0, kBlack, 1, none, true},
        {"half scale", heart, 20, 20, 0.5, 0.5, 0, kBlack, 1, none, false},
        {"turned", heart, 20, 20, 1, 1, 90, kBlack, 1, none, false},
        {"half alpha", heart, 20, 20, 1, 1, 0, kRed, 0.5, none, false},
        {"soft edges", trigger, 20, 20, 1, 1, 0, kWhite, 1, none, false},
        {"mirrored off its surface", block, 20, 20, -1, 1, 0, kWhite, 1, none, false},
        {"added blend", heart, 20, 20, 1, 1, 0, kWhite, 1, [] { Builtin("gpu_set_blendmode", {1}); }, false},
        {"interpolated", heart, 20, 20, 1, 1, 0, kWhite, 1, [] { Builtin("gpu_set_texfilter", {true}); },
         false},
        {"draw alpha", heart, 20, 20, 1, 1, 0, kWhite, 1, [] { Builtin("draw_set_alpha", {0.5}); }, false},
        {"half-pixel view", heart, 20, 20, 1, 1, 0, kWhite, 1,
         [] {
             Builtin("matrix_set", {2, Builtin("matrix_build", {0.5, 0, 0, 0, 0, 0, 1, 1, 1})});
         },
         false},
    };
    auto undo = [] {
        Builtin("gpu_set_blendmode", {0});
        Builtin("gpu_set_texfilter", {false});
        Builtin("draw_set_alpha", {1});
        Builtin("matrix_set", {2, Builtin("matrix_build_identity", {})});
    };
    auto bvar = [&](int variable) { return TestCode(actor).bvar(variable).get(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.sprite);
        Place(c.x, c.y, c.xscale, c.yscale);
        TestCode(actor).bvar(kBuiltinVar_image_angle) = c.angle;
        // The silhouette's surface, marked.
        const double edge = std::max(
            Call(zal_Script_npow2, actor, {std::fabs(bvar(kBuiltinVar_sprite_width).real())}).real(),
            Call(zal_Script_npow2, actor, {std::fabs(bvar(kBuiltinVar_sprite_height).real())}).real());
        const Value silhouette = Scratch(edge);
        Builtin("surface_set_target", {silhouette});
        Builtin("draw_clear_alpha", {kMarker, 1});
        Builtin("surface_reset_target", {});

        const std::vector<uint8_t> drawn = Picture(w, h, kGrey, [&] {
            c.state();
            Call(zal_Script_draw_outline_ext, actor, {c.colour, c.alpha});
            undo();
        });
        const std::vector<uint8_t> marked = GR_Surface_GrabPixels(silhouette.i32(), 0, 0, 1, 1);
        ASSERT_EQ(marked.size(), 4u);
        EXPECT_EQ(marked[0] == 0x56 && marked[1] == 0x34 && marked[2] == 0x12, c.straight);

        // The outline as written: the four silhouettes on its surface, then
        // that surface in the colour, with the sprite's origin at the
        // rounded position.
        const std::vector<uint8_t> expected = Picture(w, h, kGrey, [&] {
            c.state();
            const double xs = std::fabs(c.xscale), ys = std::fabs(c.yscale);
            const double sw = std::fabs(bvar(kBuiltinVar_sprite_width).real()) + 2 * xs;
            const double sh = std::fabs(bvar(kBuiltinVar_sprite_height).real()) + 2 * ys;
            const double size = 2 * std::max(Call(zal_Script_npow2, actor, {sw}).real(),
                                             Call(zal_Script_npow2, actor, {sh}).real());
            const Value surface = Scratch(size);
            const double xo = std::fabs(bvar(kBuiltinVar_sprite_xoffset).real()) + xs;
            const double yo = std::fabs(bvar(kBuiltinVar_sprite_yoffset).real()) + ys;
            const double ox = Builtin("round", {xo}).real(), oy = Builtin("round", {yo}).real();
            Builtin("surface_set_target", {surface});
            Builtin("draw_clear_alpha", {0, 0});
            TestCode(actor).bvar(kBuiltinVar_image_alpha) = 1;
            TestCode(actor).bvar(kBuiltinVar_image_blend) = kWhite;
            const double at[4][2] = {
                {ox - c.xscale, oy}, {ox + c.xscale, oy}, {ox, oy - c.yscale}, {ox, oy + c.yscale}};
            for (const auto& a : at)
                Call(zal_Script_draw_silhouette, actor, {a[0], a[1]});
            Builtin("surface_reset_target", {});
            Builtin("draw_surface_ext", {surface, Builtin("round", {c.x}).real() - xo,
                                         Builtin("round", {c.y}).real() - yo, 1, 1, 0, c.colour, c.alpha});
            undo();
        });
        EXPECT_EQ(drawn, expected);
        if (c.straight) EXPECT_NE(drawn, Picture(w, h, kGrey, [] {})) << "the outline drew nothing";
        TestCode(actor).bvar(kBuiltinVar_image_angle) = 0;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Effects, ASilhouettePixelOfAlphaAComesOutAtASquared) {
    // sTrigger: 16 x 16, every pixel at alpha a = 128 / 255. Drawn into the
    // cleared surface the frame's alpha is blended by itself (a * a), and the
    // multiplying rectangle turns colour and alpha alike into that value.
    Show(Builtin("asset_get_index", {"sTrigger"}));
    Place(4, 4);
    const Value surface = Call(zal_Script_get_silhouette_surface, actor, {});
    const std::vector<uint8_t> pixels = GR_Surface_GrabPixels(surface.i32(), 0, 0, 16, 16);
    ASSERT_EQ(pixels.size(), 16u * 16u * 4u);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(Pixel(pixels, 16, 9, 9)[channel], 64, 2) << channel;
    // Drawn over black at alpha 1 it is blended by its alpha once more.
    const std::vector<uint8_t> picture = Picture(24, 24, kBlack, [&] {
        Call(zal_Script_draw_silhouette, actor, {4, 4});
    });
    EXPECT_NEAR(Pixel(picture, 24, 10, 10)[0], 16, 2);
    EXPECT_EQ(Pixel(picture, 24, 2, 2)[0], 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Effects, AStencilIsFilledWithTheGradient) {
    // The heart as a stencil, red at the top fading to blue at the bottom;
    // drawn a second time with its companion missing (no such sprite).
    const int32_t w = 40, h = 20;
    const std::vector<uint8_t> picture = Picture(w, h, kBlack, [&] {
        Call(zal_Script_draw_stencil_with_gradient, actor, {heart, 10, 10, kRed, kRed, 16711680, 16711680});
        Call(zal_Script_draw_stencil_with_gradient_outline, actor,
             {heart, 30, 10, kRed, kRed, 16711680, 16711680});
    });
    EXPECT_TRUE(MatchesGolden("tests/game/effects/golden/stencil_gradient.png", picture, w, h));
    EXPECT_TRUE(errors.empty());
}

} // namespace
