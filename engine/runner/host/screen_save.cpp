/*
 * Takes the pixels from one graphics hook, puts them in the byte order the other hook encodes, and
 * passes the finished PNG to the save-file writer. Each step that fails ends the command without
 * writing.
 */
#include "engine/runner/host/screen_save.h"
#include "engine/core/system/os_support.h"

#include <utility>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"

ScreenSaveHooks g_ScreenSaveHooks;

namespace {

void SwapRedBlue(std::vector<uint8_t>& pixels) {
    // The bound is on a pixel's fourth byte, so an incomplete pixel at the end is left alone.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
}

} // namespace

void Command_ScreenSave(const char* file) {
    if (file == nullptr || file[0] == 0) {
        Error_ShowWithCallStack("Trying to save screen to empty image file name.", false);
        return;
    }
    // Both hooks are tested before the screen is read, since pixels that cannot be encoded are of
    // no use.
    if (g_ScreenSaveHooks.read_screen == nullptr || g_ScreenSaveHooks.encode_png == nullptr) return;
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    if (!g_ScreenSaveHooks.read_screen(&pixels, &width, &height)) return;
    // A read that does not hold the whole image is no image.
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 4) return;
    SwapRedBlue(pixels);
    std::string png;
    if (g_ScreenSaveHooks.encode_png(pixels.data(), width, height, &png)) Runner_WriteSaveFile(file, png);
}
