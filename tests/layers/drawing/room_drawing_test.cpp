// A room built by the data-file tool, drawn by the engine's own frame: a
// tiled background layer, an asset layer with a tile and a sprite, an
// instance layer with two sprite instances, two views side by side, a GUI
// draw event and a cursor sprite. The application surface and the
// letterboxed window are compared with golden images.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/test_harness.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/support/golden_image.h"

namespace {

using room_pictures::Checker;
using room_pictures::MakeSprite;
using room_pictures::Solid;

enum : int32_t { kSprChecker, kSprRed, kSprGreen, kSprCursor, kSprStrip };

class RoomDrawingTest : public ::testing::Test {
  protected:
    void Build() {
        datapack::GameDescription& g = probe.description;
        g.header.game_name = "layers";
        g.header.display_name = "Layers";
        g.header.config_name = "Default";
        g.header.window_width = 64;
        g.header.window_height = 48;
        g.header.option_flags |= data_format::gen8::kFlagKeepAspect;
        g.sprites.push_back(MakeSprite("sprChecker", Checker()));
        g.sprites.push_back(MakeSprite("sprRed", Solid(6, 6, 220, 30, 30)));
        g.sprites.push_back(MakeSprite("sprGreen", Solid(10, 4, 30, 200, 60)));
        g.sprites.push_back(MakeSprite("sprCursor", Solid(3, 3, 255, 255, 0)));
        // A strip of two 8 x 8 halves (white, orange): the tile shows the right one.
        datapack::Picture strip = Solid(16, 8, 250, 250, 250);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 8; x < 16; ++x) {
                uint8_t* px = &strip.rgba[size_t(y * 16 + x) * 4];
                px[0] = 250, px[1] = 140, px[2] = 20;
            }
        g.sprites.push_back(MakeSprite("sprStrip", strip));

        const int32_t gui = probe.Code("gui", [](CInstance*) {
            GR_Draw_RectangleColour(2, 2, 61, 5, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false);
        });
        datapack::Object block;
        block.name = "oBlock";
        block.sprite = kSprRed;
        datapack::Object hud;
        hud.name = "oHud";
        hud.events.push_back({8, 64, gui});
        g.objects = {block, hud};

        datapack::Room room;
        room.name = "rmDraw";
        room.width = 128;
        room.height = 64;
        room.colour = 0x402010; // blue-ish (red low)
        room.flags = data_format::room::kFlagViewsEnabled;
        for (int32_t v = 0; v < 2; ++v) {
            datapack::RoomView& view = room.views[size_t(v)];
            view.visible = true;
            view.x = v * 64, view.y = 0, view.width = 64, view.height = 64;
            view.port_x = v * 32, view.port_y = 0, view.port_width = 32, view.port_height = 32;
        }
        room.instances.push_back({20, 20, 0, 100001});
        room.instances.push_back({90, 30, 0, 100002});
        room.instances.push_back({0, 0, 1, 100003});

        datapack::RoomLayer background;
        background.name = "Background";
        background.id = 1;
        background.kind = datapack::RoomLayer::kBackground;
        background.depth = 200;
        background.background.sprite = kSprChecker;
        background.background.htiled = background.background.vtiled = true;
        datapack::RoomLayer assets;
        assets.name = "Assets";
        assets.id = 2;
        assets.kind = datapack::RoomLayer::kAssets;
        assets.depth = 100;
        datapack::RoomLayerTile tile;
        tile.x = 40, tile.y = 8, tile.sprite = kSprStrip, tile.left = 8, tile.width = 8, tile.height = 8;
        tile.scale_x = 2, tile.scale_y = 2;
        assets.tiles.push_back(tile);
        datapack::RoomLayerSprite sprite;
        sprite.sprite = kSprGreen;
        sprite.x = 70, sprite.y = 50;
        assets.sprites.push_back(sprite);
        datapack::RoomLayer instances;
        instances.name = "Instances";
        instances.id = 3;
        instances.kind = datapack::RoomLayer::kInstances;
        instances.depth = 0;
        instances.instances = {100001, 100002, 100003};
        room.layers = {background, assets, instances};
        g.rooms.push_back(room);
        probe.Write();
    }

    probe_game::Game probe{"zr_layers_draw"};
};

TEST_F(RoomDrawingTest, TwoViewsDrawTheLayersIntoTheApplicationSurfaceAndTheLetterboxedWindow) {
    Build();
    RunnerHarness harness({probe.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    g_CursorSprite = kSprCursor;
    g_InputHooks.mouse_move(50, 40);
    // The surface copy turns these render states off (blending among them) and
    // must hand the previous values back for the next frame's drawing.
    constexpr int32_t kCopyStates[] = {8, 1, 21, 13, 12, 5, 25};
    std::vector<uint32_t> before;
    for (int32_t state : kCopyStates)
        before.push_back(GPUState_GetRenderState(state));
    ASSERT_NE(GPUState_GetRenderState(12), 0u);
    ASSERT_EQ(harness.StepFrames(1), 1);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(GPUState_GetRenderState(kCopyStates[i]), before[i]) << "render state " << kCopyStates[i];

    // The application surface takes the ports' extent; both views draw.
    const int32_t surface = g_ApplicationSurface.id;
    ASSERT_TRUE(GR_Surface_Exists(surface));
    EXPECT_EQ(GR_Surface_GetWidth(surface), 64);
    EXPECT_EQ(GR_Surface_GetHeight(surface), 32);
    const std::vector<uint8_t> app = GR_Surface_GrabPixels(surface, 0, 0, 64, 32);
    EXPECT_TRUE(MatchesGolden("tests/layers/golden/two_views_surface.png", app.data(), 64, 32));

    // The window: the surface letterboxed (64 x 32 at y 8), the GUI bar in
    // window pixels, the cursor at the mouse.
    int32_t w = 64, h = 48;
    const std::vector<uint8_t> window = GR_Screen_GrabPixels(0, 0, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    EXPECT_TRUE(MatchesGolden("tests/layers/golden/two_views_window.png", window.data(), w, h));
    harness.End();
}

} // namespace
