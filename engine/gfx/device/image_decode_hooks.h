// Image decoding for texture pages, filled in by the sprites subsystem (which
// owns the decoders). Pixels come back RGBA8, rows from the top, packed; a
// decoder answers false with width = height = -1 on any error and never
// reads past `size`. Unset entries decode nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageDecodeHooks {
    bool (*read_png)(const uint8_t* data, size_t size, bool apply_global_scale, std::vector<uint8_t>* rgba,
                     int32_t* width, int32_t* height) = nullptr;
    bool (*png_size)(const uint8_t* data, size_t size, int32_t* width, int32_t* height) = nullptr;
};
extern ImageDecodeHooks g_ImageDecodeHooks;
