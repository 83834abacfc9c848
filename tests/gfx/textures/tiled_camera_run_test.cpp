// A tiled page entry drawn through the view's camera, in a version-2 game
// built by the data-file tool and drawn by the engine's own frame: through a
// simple 2D camera the sprite repeats over the view; through a camera whose
// projection is no longer simple 2D (here one that only feeds x into the
// depth, so the picture would be the same) it is drawn once, at its place.
#include <gtest/gtest.h>

#include <vector>

#include "engine/layers/cameras/camera.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/data_format.h"
#include "engine/testing/test_harness.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/support/golden_image.h"

namespace {

using test_support::CallNumber;

constexpr int32_t kSize = 24;
bool s_depthFromX = false;

TEST(TiledCameraRunTest, ATiledSpriteThroughACameraThatIsNotSimple2DIsDrawnOnce) {
    struct Case {
        bool depth_from_x;
        bool simple;
        const char* golden;
    } cases[] = {
        {false, true, "tests/gfx/golden/tiled_simple_camera.png"},
        {true, false, "tests/gfx/golden/tiled_camera_not_simple.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        s_depthFromX = c.depth_from_x;
        probe_game::Game game("zr_tiled_camera");
        game.description.header.game_name = "tiled";
        game.description.header.window_width = kSize;
        game.description.header.window_height = kSize;
        // A 4 x 4 block in a 6 x 6 frame: the tiles stand apart.
        datapack::Picture block = room_pictures::Solid(6, 6, 255, 64, 0);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                if (x >= 4 || y >= 4) block.rgba[size_t(y * 6 + x) * 4 + 3] = 0;
        game.description.sprites.push_back(room_pictures::MakeSprite("sprBlock", block));
        const int32_t create = game.Code("create", [](CInstance* self) {
            if (!s_depthFromX) return;
            CCamera* camera =
                CCameraManager::GetCamera(int32_t(CallNumber("view_get_camera", {RValue(0.0)}, self)));
            ASSERT_NE(camera, nullptr);
            if (camera->IsViewDirty()) camera->Rebuild();
            Matrix4 projection = camera->GetProjMat();
            projection.m[2] = 1e-6f;
            camera->SetProjMat(projection);
        });
        const int32_t draw = game.Code("draw", [](CInstance* self) {
            CallNumber("draw_sprite_tiled", {RValue(0.0), RValue(0.0), RValue(6.0), RValue(5.0)}, self);
        });
        game.description.objects.push_back(
            datapack::ObjectWithEvents("oTiles", {{ev_create, 0, create}, {ev_draw, ev_draw_normal, draw}}));
        datapack::Room room;
        room.name = "rmTiles";
        room.width = room.height = kSize;
        room.colour = 0x302020;
        room.flags = data_format::room::kFlagViewsEnabled;
        datapack::RoomView& view = room.views[0];
        view.visible = true;
        view.width = view.height = view.port_width = view.port_height = kSize;
        probe_game::PlaceOnOneLayer(&room, 0);
        game.description.rooms = {room};
        game.Write();

        RunnerHarness harness({game.file, {}});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(2), 2);
        const CCamera* camera =
            CCameraManager::GetCamera(int32_t(CallNumber("view_get_camera", {RValue(0.0)})));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->IsSimple2D(), c.simple);
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
        ASSERT_EQ(w, kSize);
        ASSERT_EQ(h, kSize);
        EXPECT_TRUE(MatchesGolden(c.golden, frame, w, h));
        harness.End();
    }
}

} // namespace
