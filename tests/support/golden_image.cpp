/*
 * Reads and writes RGBA pictures through libpng's simplified API and turns a comparison into a
 * gtest result. MatchesGolden hands the drawn pixels to Compare, which loads the golden, checks
 * its size, then its pixels, and on a mismatch leaves evidence pictures and a reason. Only after a
 * mismatch is the environment consulted, and it decides between failing with that reason and
 * overwriting the golden. No state is kept between calls except the files on disk.
 */
#include "tests/support/golden_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A golden named from the source root, or by an absolute path.
std::string SourcePath(const std::string& golden) {
    // Joining with an absolute right-hand path discards the left one, which is how an absolute
    // golden name bypasses the source root.
    return (std::filesystem::path(ZR_SOURCE_DIR) / golden).string();
}

// Keeps only the file name without its extension: "tests/a/box.png" gives golden_out/box under the
// working directory, made absolute so that the failure text can be followed from anywhere.
std::string OutputStem(const std::string& golden) {
    std::filesystem::path name = std::filesystem::path(golden).filename().replace_extension();
    std::error_code error;
    return std::filesystem::absolute(std::filesystem::path("golden_out") / name, error).string();
}

// Just the exact text "1" turns rewriting on; an unset variable, "0" or "true" leaves the goldens
// alone.
bool UpdateRequested() {
    const char* value = std::getenv("ZR_UPDATE_GOLDEN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// How the goldens of the running test are written anew.
std::string HowToUpdate() {
    std::string test = "NAME";
    // gtest returns null here when no test is running, and the placeholder NAME then stays in the
    // command.
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    return "\nif the new picture is meant, write the goldens that differ anew from what the test draws, and "
           "look at each one before committing it:\n  ZR_UPDATE_GOLDEN=1 ctest --test-dir " ZR_BUILD_DIR
           " -R '" +
           test + "'\n(git status then lists the goldens written)";
}

// Whether the pictures match, with the reason when they do not (the
// pictures it writes under golden_out/ named in it).
bool Compare(const std::string& golden, const uint8_t* rgba, int32_t width, int32_t height, int32_t tolerance,
             std::string* why) {
    const std::string stem = OutputStem(golden);
    const std::string actual_path = stem + ".actual.png";
    std::vector<uint8_t> expected;
    int32_t ew = 0, eh = 0;
    // An unreadable golden counts as a mismatch, so an update run also creates a golden that does
    // not exist yet.
    if (!GoldenImage_ReadPng(SourcePath(golden), &expected, &ew, &eh)) {
        GoldenImage_WritePng(actual_path, rgba, width, height);
        *why = "golden " + golden + " cannot be read\n  drawn: " + actual_path;
        return false;
    }
    // This must come before the pixel loop, which uses one offset, computed from the drawn size,
    // to index both buffers.
    if (ew != width || eh != height) {
        GoldenImage_WritePng(actual_path, rgba, width, height);
        *why = "golden " + golden + " is " + std::to_string(ew) + "x" + std::to_string(eh) +
               ", the drawn picture " + std::to_string(width) + "x" + std::to_string(height) +
               "\n  drawn: " + actual_path;
        return false;
    }

    std::vector<uint8_t> diff(size_t(width) * size_t(height) * 4, 0);
    int64_t bad = 0;
    int32_t worst = 0, first_x = -1, first_y = -1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
            int32_t error = 0;
            for (int c = 0; c < 4; ++c)
                error = std::max(error, std::abs(int32_t(rgba[at + c]) - int32_t(expected[at + c])));
            // The buffer starts as zeros, so setting alpha alone makes a matching pixel opaque
            // black.
            diff[at + 3] = 255;
            // The error is the largest of the four channel differences, not their sum, and one
            // equal to the tolerance still passes.
            if (error > tolerance) {
                if (bad++ == 0) first_x = x, first_y = y;
                worst = std::max(worst, error);
                // The base of 64 keeps small errors visible: an error of 2 gives 64 + 382 / 255 =
                // 65, and 255 gives 64 + 191 = 255.
                diff[at] = uint8_t(std::min(255, 64 + error * 191 / 255));
            }
        }
    }
    if (bad == 0) return true;

    GoldenImage_WritePng(actual_path, rgba, width, height);
    GoldenImage_WritePng(stem + ".diff.png", diff.data(), width, height);
    // At least one pixel differed to get here, so first_x and first_y are no longer -1.
    const size_t at = (size_t(first_y) * size_t(width) + size_t(first_x)) * 4;
    char pixel[160];
    std::snprintf(pixel, sizeof pixel,
                  "%lld pixels by more than %d (largest %d); first (%d,%d) is %02X%02X%02X%02X, golden "
                  "%02X%02X%02X%02X",
                  static_cast<long long>(bad), tolerance, worst, first_x, first_y, rgba[at], rgba[at + 1],
                  rgba[at + 2], rgba[at + 3], expected[at], expected[at + 1], expected[at + 2],
                  expected[at + 3]);
    *why = "golden " + golden + " differs from the drawn picture: " + pixel +
           "\n  drawn:      " + actual_path + "\n  difference: " + stem + ".diff.png (red where they differ)";
    return false;
}

} // namespace

bool GoldenImage_ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int32_t* width,
                         int32_t* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Choosing the format after the header is read makes libpng convert to RGBA, and the buffer
    // size below is computed from it.
    image.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(image), 0);
    // On failure the vector has already been resized, while width and height remain untouched.
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = int32_t(image.width);
    *height = int32_t(image.height);
    return true;
}

bool GoldenImage_WritePng(const std::string& path, const uint8_t* rgba, int32_t width, int32_t height) {
    std::error_code error;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A failure to create the directory is not reported here; it shows up as the write failing.
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

::testing::AssertionResult MatchesGolden(const std::string& golden, const uint8_t* rgba, int32_t width,
                                         int32_t height, int32_t tolerance) {
    std::string why;
    if (Compare(golden, rgba, width, height, tolerance, &why)) return ::testing::AssertionSuccess();
    // Compare has already written its pictures by now, so an update run leaves them under
    // golden_out too.
    if (!UpdateRequested()) return ::testing::AssertionFailure() << why << HowToUpdate();
    // Only a golden that differs is written, so that the goldens a change
    // leaves as they were stay byte for byte.
    if (!GoldenImage_WritePng(SourcePath(golden), rgba, width, height))
        return ::testing::AssertionFailure() << "cannot write golden " << SourcePath(golden);
    std::printf("golden %s written anew from the drawn picture: look at it before committing it\n",
                SourcePath(golden).c_str());
    return ::testing::AssertionSuccess();
}
