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

std::string SourcePath(const std::string& golden) {
    return std::string(ZR_SOURCE_DIR) + "/" + golden;
}

std::string OutputStem(const std::string& golden) {
    std::filesystem::path name = std::filesystem::path(golden).filename().replace_extension();
    return (std::filesystem::path("golden_out") / name).string();
}

bool UpdateRequested() {
    const char* value = std::getenv("ZR_UPDATE_GOLDEN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace

bool GoldenImage_ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int32_t* width,
                         int32_t* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(image), 0);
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
    const std::string source = SourcePath(golden);
    if (UpdateRequested()) {
        if (!GoldenImage_WritePng(source, rgba, width, height)) {
            return ::testing::AssertionFailure() << "cannot write golden " << source;
        }
        return ::testing::AssertionSuccess() << "golden " << golden << " rewritten";
    }

    const std::string stem = OutputStem(golden);
    const std::string actual_path = stem + ".actual.png";
    std::vector<uint8_t> expected;
    int32_t ew = 0, eh = 0;
    if (!GoldenImage_ReadPng(source, &expected, &ew, &eh)) {
        GoldenImage_WritePng(actual_path, rgba, width, height);
        return ::testing::AssertionFailure()
               << "golden " << golden << " cannot be read; rendered picture in " << actual_path
               << " (ZR_UPDATE_GOLDEN=1 writes it as the golden)";
    }
    if (ew != width || eh != height) {
        GoldenImage_WritePng(actual_path, rgba, width, height);
        return ::testing::AssertionFailure()
               << "golden " << golden << " is " << ew << "x" << eh << ", rendered " << width << "x" << height
               << " (in " << actual_path << ")";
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
            diff[at + 3] = 255;
            if (error > tolerance) {
                if (bad++ == 0) first_x = x, first_y = y;
                worst = std::max(worst, error);
                diff[at] = uint8_t(std::min(255, 64 + error * 191 / 255));
            }
        }
    }
    if (bad == 0) return ::testing::AssertionSuccess();

    GoldenImage_WritePng(actual_path, rgba, width, height);
    GoldenImage_WritePng(stem + ".diff.png", diff.data(), width, height);
    const size_t at = (size_t(first_y) * size_t(width) + size_t(first_x)) * 4;
    char pixel[96];
    std::snprintf(pixel, sizeof pixel, "(%d,%d) is %02X%02X%02X%02X, golden %02X%02X%02X%02X", first_x,
                  first_y, rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3], expected[at], expected[at + 1],
                  expected[at + 2], expected[at + 3]);
    return ::testing::AssertionFailure()
           << golden << ": " << bad << " pixels differ by more than " << tolerance << " (largest " << worst
           << "); first " << pixel << "; see " << actual_path << " and " << stem << ".diff.png";
}
