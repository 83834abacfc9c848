// The graphics subsystem through the real engine wiring: a data file written
// by the data-file tool with a texture page, run in-process by the test
// harness. The display opens at the game's window size, the page becomes an
// engine texture that draws, frames present, and the snapshot command's
// screen read-back sees the picture.
#include <filesystem>
#include <fstream>

#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/runner/data/texture_handover.h"
#include "engine/runner/host/screen_save.h"
#include "engine/runner/testing/test_harness.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/gfx/support/page_image.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(EngineRunTest, ATexturePageOfTheDataFileDrawsInARunningGame) {
    datapack::GameDescription game = MinimalGame();
    game.header.window_width = 40;
    game.header.window_height = 30;
    std::vector<uint32_t> pixels(8 * 8, Rgb(0, 128, 255));
    pixels[0] = Rgb(255, 0, 0);
    game.textures.push_back({0, 0, PageImage::Raw(8, 8, pixels)});
    game.texture_pages.push_back({{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}});
    const std::vector<uint8_t> bytes = WriteGame(game);
    const fs::path file = fs::temp_directory_path() / ("gfx_run_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    {
        const uint64_t frames = GR_Batch_Statistics().frame;
        RunnerHarness harness({file.string(), {}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        ASSERT_TRUE(GpuDevice_Exists());
        EXPECT_EQ(g_Display.screen_width, 40);
        EXPECT_EQ(g_Display.screen_height, 30);
        EXPECT_EQ(harness.StepFrames(3), 3);
        // The start-up opens the first frame; each of the three closes one.
        EXPECT_EQ(GR_Batch_Statistics().frame, frames + 3);

        ASSERT_EQ(g_TextureIds.size(), 1u);
        TPageEntry* entry = TPage_Get(0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->texture, g_TextureIds[0]);

        GR_StartFrame();
        GR_Draw_Clear(Rgb(0, 0, 0));
        EXPECT_TRUE(GR_Texture_DrawTPE(entry, 0, 0, 4, 4, 2, 2, 0, 0xFFFFFF, 1));
        GR_Batch_Flush();
        EXPECT_EQ(GR_GetPixel(4, 4), Rgb(255, 0, 0));
        EXPECT_EQ(GR_GetPixel(19, 19), Rgb(0, 128, 255));
        EXPECT_EQ(GR_GetPixel(20, 20), Rgb(0, 0, 0));

        // The snapshot command reads the screen blue first.
        std::vector<uint8_t> screen;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(g_ScreenSaveHooks.read_screen(&screen, &w, &h));
        EXPECT_EQ((std::vector<int32_t>{w, h}), (std::vector<int32_t>{40, 30}));
        EXPECT_EQ(PixelOf(screen, 40, 4, 4), 0xFFFF0000u);
        GR_EndFrame(true);
        harness.End();
    }
    EXPECT_FALSE(GpuDevice_Exists());
    fs::remove(file);
}

} // namespace
