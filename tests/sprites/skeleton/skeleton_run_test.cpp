// Skeleton sprites through the real engine wiring: a data file written by
// the data-file tool with a skeleton sprite and one whose skeleton text is
// damaged, run in-process by the test harness. The placed instance gets its
// own skeleton, drawn by the default draw into the frame; the damaged sprite
// is reported and stays a skeleton sprite without skeleton.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/object/instance.h"
#include "engine/runner/base/game_speed.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/sprites/support/skeleton_fixture.h"

namespace {

namespace fs = std::filesystem;

uint32_t FramePixel(const std::vector<uint8_t>& frame, int32_t width, int32_t x, int32_t y) {
    const uint8_t* p = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

TEST(SkeletonRunTest, APlacedInstanceDrawsItsOwnSkeletonAndDamagedDataIsReported) {
    datapack::GameDescription game = MinimalGame();
    game.header.window_width = 64;
    game.header.window_height = 48;
    game.rooms[0].width = 64;
    game.rooms[0].height = 48;
    game.rooms[0].colour = 0;
    std::string damaged = skeleton_test::kJson;
    damaged.resize(damaged.size() / 2);
    game.sprites = {skeleton_test::Sprite("sSkel"), skeleton_test::Sprite("sBroken", damaged)};
    game.objects.resize(1);
    game.objects[0].name = "oSkel";
    game.objects[0].sprite = 0;
    game.rooms[0].instances = {{20, 40, 0, 100001}};
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / ("skeleton_run_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(1), 1);
        const CSprite* good = Sprite_Data(0);
        const CSprite* broken = Sprite_Data(1);
        ASSERT_NE(good, nullptr);
        ASSERT_NE(broken, nullptr);
        EXPECT_NE(good->skeleton, nullptr);
        EXPECT_EQ(good->frame_count, kSkeletonFrameCount);
        EXPECT_EQ(broken->skeleton, nullptr);
        EXPECT_EQ(broken->kind, 2);
        EXPECT_EQ(std::string(SkeletonErrorText).rfind("Spine Error Detected: sBroken - ", 0), 0u)
            << SkeletonErrorText;
        EXPECT_LE(std::strlen(SkeletonErrorText), 123u);

        CInstance* instance = Instance_FindById(100001);
        ASSERT_NE(instance, nullptr);
        ASSERT_NE(instance->GetSkeletonInstance(), nullptr);
        EXPECT_EQ(instance->GetImageNumber(), 30) << "a second of animation at 30 frames a second";
        EXPECT_EQ(instance->GetSkeletonInstance()->GetAnimationName(0), "wave");

        int32_t w = 0, h = 0;
        std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
        ASSERT_EQ(w, 64);
        EXPECT_EQ(FramePixel(frame, w, 20, 36), 0x0000FFu) << "the body, red";
        EXPECT_EQ(FramePixel(frame, w, 20, 32), 0x00FFFFu) << "its yellow top row";
        EXPECT_EQ(FramePixel(frame, w, 28, 32), 0x00C800u) << "the arm, level";

        // Half a second on the arm stands up: the sprite plays 30 frames a
        // second, the game runs 60 steps a second.
        EXPECT_EQ(GameSpeed_GetFPS(), 60);
        ASSERT_EQ(harness.StepFrames(30), 30);
        frame = RunnerHarness::FramePixels(&w, &h);
        EXPECT_EQ(FramePixel(frame, w, 28, 32), 0u) << "no longer level";
        EXPECT_EQ(FramePixel(frame, w, 24, 28), 0x00C800u) << "the arm, raised";
        harness.End();
    }
    EXPECT_EQ(Sprite_Number(), 0);
    fs::remove(file);
}

} // namespace
