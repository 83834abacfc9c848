// PNG files written to the save area read back equal; folders are made
// first; names that leave the save area are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/images/png_write.h"

namespace {

// A round trip in a folder that does not exist yet, so the writer has to make two levels of it.
// The folder is removed first, so a picture left by an earlier run cannot pass for the new one.
TEST(PngWriteTest, WritesIntoNewFoldersAndReadsBackEqual) {
    std::filesystem::remove_all("png_write_test");
    std::vector<uint8_t> pixels(5 * 3 * 4);
    // Steps of 11 taken modulo 256 give 60 different bytes (byte 23 is 253, byte 24 wraps to 8),
    // so swapped channels or rows, or a changed alpha, would break the comparison.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 11);
    ASSERT_TRUE(write_png_file("png_write_test/deeper/picture.png", pixels.data(), 5, 3));
    std::string file;
    ASSERT_TRUE(Runner_ReadSaveFile("png_write_test/deeper/picture.png", file));
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(reinterpret_cast<const uint8_t*>(file.data()), file.size(), false, &rgba, &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(rgba, pixels);
    std::filesystem::remove_all("png_write_test");
}

TEST(PngWriteTest, RefusesWhatCannotBeWritten) {
    const std::vector<uint8_t> pixel = {1, 2, 3, 4};
    EXPECT_FALSE(write_png_file("../outside.png", pixel.data(), 1, 1));
    EXPECT_FALSE(write_png_file("/tmp/absolute.png", pixel.data(), 1, 1));
    EXPECT_FALSE(write_png_file("", pixel.data(), 1, 1));
    EXPECT_FALSE(write_png_file(nullptr, pixel.data(), 1, 1));
    // Here the name is good and only the width of 0 is refused, so the next check can look for a
    // file left behind.
    EXPECT_FALSE(write_png_file("empty.png", pixel.data(), 0, 1));
    EXPECT_FALSE(std::filesystem::exists("empty.png"));
}

} // namespace
