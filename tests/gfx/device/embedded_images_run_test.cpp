// The program's embedded image table, as a game built by the data-file tool
// finds it once the engine has started: eighteen entries of the stated
// kinds and sizes, textures made from them by index (none at or beyond the
// count), and the particle shapes made from entries 1 to 14.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/gfx/device/embedded_image_format.h"
#include "engine/gfx/device/embedded_images.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/particles/draw/shape_images.h"
#include "engine/particles/system/particle_records.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(EmbeddedImagesRunTest, TheTableHoldsTheStatedImagesAndTheParticleShapesComeFromIt) {
    const fs::path file = fs::temp_directory_path() / ("embedded_run_" + std::to_string(getpid()) + ".win");
    const std::vector<uint8_t> bytes = WriteGame(MinimalGame());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    RunnerHarness harness({file.string(), {}});
    ASSERT_TRUE(harness.Start());

    ASSERT_EQ(EmbeddedImages_Count(), kEmbeddedImageCount);
    struct Row {
        int32_t first, last; // entries
        bool png;
        int32_t width, height;
    } const rows[] = {
        {kEmbeddedBlank, kEmbeddedBlank, false, 64, 64},
        {kEmbeddedFirstParticleShape, kEmbeddedFirstParticleShape + 13, false, 64, 64},
        {kEmbeddedDebugFont, kEmbeddedDebugFont, false, 256, 128},
        {kEmbeddedIcon, kEmbeddedIcon, true, 32, 32},
        {kEmbeddedSplash, kEmbeddedSplash, true, 320, 180},
    };
    for (const Row& r : rows) {
        for (int32_t index = r.first; index <= r.last; ++index) {
            SCOPED_TRACE(index);
            const uint8_t* data = nullptr;
            size_t size = 0;
            ASSERT_TRUE(EmbeddedImages_Entry(index, &data, &size));
            EXPECT_TRUE(EmbeddedImages_Contains(data));
            EXPECT_TRUE(EmbeddedImages_Contains(data + size - 1));
            EXPECT_EQ(data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G', r.png);
            D3DTexture* texture = Texture_CreateFromEmbedded(index);
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->width, r.width);
            EXPECT_EQ(texture->height, r.height);
            EXPECT_EQ(texture->source, data) << "the entry's bytes are used where they lie";
            D3DTexture_Free(texture);
        }
    }
    for (int32_t index : {-1, kEmbeddedImageCount})
        EXPECT_EQ(Texture_CreateFromEmbedded(index), nullptr) << index;
    const int32_t outside = 0;
    EXPECT_FALSE(EmbeddedImages_Contains(&outside));

    // The particle shapes of the running engine are textures of entries 1 to 14.
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
        const D3DTexture* texture = GR_Texture_GetNative(Particle_ShapeTexture(shape));
        ASSERT_NE(texture, nullptr) << shape;
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE(EmbeddedImages_Entry(kEmbeddedFirstParticleShape + shape, &data, &size));
        EXPECT_EQ(texture->source, data) << shape;
    }
    harness.End();
    fs::remove(file);
}

} // namespace
