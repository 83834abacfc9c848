// Sprites through the real engine wiring: a data file written by the
// data-file tool with a precise sprite and a box sprite, run in-process by
// the test harness; place_meeting between instances of the two meets only
// where the precise sprite's mask is solid.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/object/instance.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/sprites/support/ell_meetings.h"
#include "tests/sprites/support/sprite_fixtures.h"

namespace {

namespace fs = std::filesystem;

TEST(SpriteRunTest, PlaceMeetingFollowsTheMaskOfAPreciseSprite) {
    datapack::GameDescription game = MinimalGame();
    // An 8 x 8 L: the left column and the bottom row are solid.
    datapack::Sprite ell{"sEll", 8, 8};
    ell.collision_kind = 1;
    ell.bbox_mode = 1;
    ell.bbox_right = ell.bbox_bottom = 7;
    ell.frames = {sprite_test::Frame(8, 8, 9)};
    ell.masks = {sprite_test::DrawnMask(
        {"#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "########"})};
    datapack::Sprite box{"sBox", 4, 4};
    box.bbox_mode = 1;
    box.bbox_right = box.bbox_bottom = 3;
    box.frames = {sprite_test::Frame(4, 4, 7)};
    game.sprites = {ell, box};
    game.objects.resize(2);
    game.objects[0].name = "oEll";
    game.objects[0].sprite = 0;
    game.objects[1].name = "oBox";
    game.objects[1].sprite = 1;
    game.rooms[0].instances = {{100, 100, 0, 100001}, {200, 200, 1, 100002}};
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / ("sprite_run_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    {
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        ASSERT_EQ(Sprite_Number(), 2);
        EXPECT_EQ(Sprite_Data(0)->frame_count, 1);
        CInstance* ell_instance = Instance_FindById(100001);
        CInstance* box_instance = Instance_FindById(100002);
        ASSERT_NE(ell_instance, nullptr);
        ASSERT_NE(box_instance, nullptr);
        EXPECT_EQ(ell_instance->bbox_right, 107);

        sprite_test::ExpectEllMeetings(box_instance);
        harness.End();
    }
    EXPECT_EQ(Sprite_Number(), 0) << "shut-down frees the sprites";
    fs::remove(file);
}

} // namespace
