// The memory of a frame's drawing stays with the process from one frame to
// the next: a game built by the data-file tool draws 5,000 sprites a frame,
// and once it has run a few frames, further frames touch almost no page the
// process has not touched before. The software rasteriser's memory for a
// frame's drawing is freed at its end; handed back to the system each time,
// it came back one page fault at a time in the next frame.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <random>

#include "engine/testing/test_harness.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

TEST(FrameMemoryTest, FramesOfManySpritesReuseTheirMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps memory by rules of its own";
#else
    constexpr int32_t kSprites = 5000, kWidth = 640, kHeight = 360;
    probe_game::Game probe{"zr_frame_memory"};
    datapack::GameDescription& g = probe.description;
    g.header.game_name = "frame_memory";
    g.header.window_width = kWidth;
    g.header.window_height = kHeight;
    g.sprites.push_back(room_pictures::MakeSprite("sprBlock", room_pictures::Solid(16, 16, 200, 120, 40)));
    datapack::Object block;
    block.name = "oBlock";
    block.sprite = 0;
    g.objects = {block};
    datapack::Room room;
    room.name = "rmMany";
    room.width = kWidth;
    room.height = kHeight;
    room.colour = 0x202020;
    std::mt19937 random(7);
    for (int32_t i = 0; i < kSprites; ++i)
        room.instances.push_back(
            {int32_t(random() % (kWidth - 16)), int32_t(random() % (kHeight - 16)), 0, 100001 + i});
    g.rooms.push_back(room);
    probe.Write();

    RunnerHarness harness({probe.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(10), 10);
    const long before = MinorFaults();
    constexpr int32_t kFrames = 20;
    ASSERT_EQ(harness.StepFrames(kFrames), kFrames);
    const long per_frame = (MinorFaults() - before) / kFrames;
    // Handed back and taken again, the frame's memory cost hundreds of faults.
    EXPECT_LT(per_frame, 20) << per_frame << " page faults a frame";
    harness.End();
#endif
}

} // namespace
