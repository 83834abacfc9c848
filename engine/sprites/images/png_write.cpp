/*
 * Encodes RGBA pixels as PNG bytes through the codec and writes them to the save area.
 * write_png_file encodes the whole picture in memory first, so one that cannot be encoded never
 * reaches the file write.
 */
#include "engine/sprites/images/png_write.h"
#include "engine/core/system/os_support.h"

#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/sprites/codec/image_codec.h"

bool PNG_Encode(const uint8_t* pixels, int32_t width, int32_t height, std::string* png) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ImageCodec_EncodePNG(pixels, width, height, &bytes, &error)) {
        // The failures of the rows and of the end have always been printed
        // without a line end.
        const bool line_end = error != "Error during writing bytes" && error != "Error during end of write";
        g_DebugConsole->Output(line_end ? "[write_png_file] %s\n" : "[write_png_file] %s", error.c_str());
        return false;
    }
    // Assigned only on success; after a failure the caller's string keeps what it held.
    png->assign(bytes.begin(), bytes.end());
    return true;
}

bool write_png_file(const char* file, const uint8_t* pixels, int32_t width, int32_t height) {
    if (file == nullptr || *file == '\0') return false;
    std::string png;
    return PNG_Encode(pixels, width, height, &png) && Runner_WriteSaveFile(file, png);
}
