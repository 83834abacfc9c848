// Saving the screen to a PNG file (the legacy snapshot action). Reading the
// screen back and encoding PNG belong to the graphics device; they are
// reached through ScreenSaveHooks, which the graphics subsystem fills in.
// The file is written like every file the game names: through the file
// hooks into the save area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScreenSaveHooks {
    // The screen at its cap size, 4 bytes a pixel in the device's byte
    // order (blue first), rows from the top; false when nothing was read.
    bool (*read_screen)(std::vector<uint8_t>* pixels, int32_t* width, int32_t* height) = nullptr;
    // The PNG file of width x height pixels (red, green, blue, alpha).
    bool (*encode_png)(const uint8_t* pixels, int32_t width, int32_t height, std::string* png) = nullptr;
};
extern ScreenSaveHooks g_ScreenSaveHooks;

// A null or empty name is reported (non-fatal); otherwise the screen is
// read, red and blue are swapped in every pixel and the PNG is written.
// Nothing is written when the screen gives no image (as without hooks).
void Command_ScreenSave(const char* file);
