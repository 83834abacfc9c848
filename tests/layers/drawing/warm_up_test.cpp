// Before its first frame a game in a window draws once, out of sight, with
// what its frames draw with most, so that the software rasteriser builds its
// programs then rather than in the first frames. A game built by the
// data-file tool (a sprite on a texture page, an instance drawing it, a
// surface made by the room's creation code) is run in a window and without
// one: only the window run draws before its first frame, and the two runs
// give their surfaces the same ids, hold the same textures and draw the same
// picture into the application surface.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/testing/test_harness.h"
#include "tests/input/support/virtual_display.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;

struct GameRun {
    int64_t batches_before_first_frame = -1;
    double room_surface = -1;
    int32_t application_surface = -1;
    std::vector<int32_t> surfaces;
    int32_t textures = -1;
    std::vector<uint8_t> picture;
};

GameRun RunGame(bool window) {
    GameRun run;
    probe_game::Game probe{"zr_warm_up"};
    datapack::GameDescription& g = probe.description;
    g.header.game_name = "warm_up";
    g.header.window_width = 64;
    g.header.window_height = 48;
    g.sprites.push_back(room_pictures::MakeSprite("sprChecker", room_pictures::Checker()));
    datapack::Object object;
    object.name = "oShown";
    object.sprite = 0;
    g.objects = {object};
    datapack::Room room;
    room.name = "rmOnly";
    room.width = 64;
    room.height = 48;
    room.colour = 0x402010;
    room.creation_code = probe.Code("rmOnly_Create", [&run](CInstance*) {
        run.room_surface = CallBuiltin("surface_create", {RValue(8.0), RValue(8.0)}).real;
    });
    probe_game::PlaceOnOneLayer(&room, 0);
    room.instances[0].x = 20;
    room.instances[0].y = 10;
    g.rooms = {room};
    probe.Write();

    RunnerHarness::Settings settings;
    settings.game_file = probe.file;
    settings.window = window;
    RunnerHarness harness(settings);
    const int64_t batches = GR_Batch_Statistics().batches;
    if (!harness.Start()) {
        ADD_FAILURE() << "the game does not start";
        return run;
    }
    run.batches_before_first_frame = GR_Batch_Statistics().batches - batches;
    EXPECT_EQ(harness.StepFrames(2), 2);
    run.application_surface = g_ApplicationSurface.id;
    run.surfaces = GR_Surface_Ids();
    run.textures = GR_Texture_Count();
    run.picture = GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, 64, 48);
    harness.End();
    return run;
}

TEST(WarmUpTest, AWindowedGameDrawsBeforeItsFirstFrameAndLeavesNoTrace) {
    input_test::VirtualDisplay display;
    ZR_REQUIRE_DISPLAY(display);
    const GameRun windowed = RunGame(true);
    const GameRun headless = RunGame(false);
    EXPECT_GT(windowed.batches_before_first_frame, 0);
    EXPECT_EQ(headless.batches_before_first_frame, 0);
    // The room's surface is the game's first, the application surface the
    // next, whether or not the warm-up made and freed a surface before them.
    EXPECT_EQ(windowed.room_surface, 0.0);
    EXPECT_EQ(headless.room_surface, 0.0);
    EXPECT_EQ(windowed.application_surface, 1);
    EXPECT_EQ(windowed.surfaces, headless.surfaces);
    EXPECT_EQ(windowed.textures, headless.textures);
    ASSERT_EQ(windowed.picture.size(), size_t(64 * 48 * 4));
    EXPECT_EQ(windowed.picture, headless.picture);
}

} // namespace
