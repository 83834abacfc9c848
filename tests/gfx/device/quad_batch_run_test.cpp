// One batch of more quads than one index run covers (4,096), in a game built
// by the data-file tool and drawn by the engine's own frame: a draw event
// draws a 1 x 1 white sprite at every pixel of an 80 x 56 room (4,480
// quads of one texture, so one batch), each tinted by its place. Every
// quad shows, the last ones included.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/device/vertex_batch.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/testing/test_harness.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/support/golden_image.h"

namespace {

using test_support::CallBuiltin;

constexpr int32_t kWidth = 80, kHeight = 56;
int64_t s_largestBatch = 0;

void DrawEveryPixel(CInstance* self) {
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // Red grows to the right, green downwards (the colour is 0xBBGGRR).
            const double colour = double((x * 3) | (y * 4) << 8 | 0x60 << 16);
            RValue r = CallBuiltin("draw_sprite_ext",
                                   {RValue(0.0), RValue(0.0), RValue(double(x)), RValue(double(y)),
                                    RValue(1.0), RValue(1.0), RValue(0.0), RValue(colour), RValue(1.0)},
                                   self);
            RValue_Free(&r);
        }
    s_largestBatch = GR_Batch_PendingVertices() / 4;
}

TEST(QuadBatchRunTest, EveryQuadOfABatchLargerThanOneIndexRunIsDrawn) {
    probe_game::Game game("zr_quad_batch");
    game.description.header.game_name = "quads";
    game.description.header.window_width = kWidth;
    game.description.header.window_height = kHeight;
    game.description.sprites.push_back(
        room_pictures::MakeSprite("sprDot", room_pictures::Solid(1, 1, 255, 255, 255)));
    const int32_t draw = game.Code("draw", DrawEveryPixel);
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oDots", {{ev_draw, ev_draw_normal, draw}}));
    datapack::Room room;
    room.name = "rmDots";
    room.width = kWidth;
    room.height = kHeight;
    room.colour = 0;
    probe_game::PlaceOnOneLayer(&room, 0);
    game.description.rooms = {room};
    game.Write();

    RunnerHarness harness({game.file, {}});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(1), 1);
    EXPECT_EQ(s_largestBatch, kWidth * kHeight) << "every quad waited in one batch";
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/quad_batch_4480.png", frame, w, h));
    harness.End();
}

} // namespace
