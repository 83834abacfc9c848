// Small pictures for rooms built by the data-file tool in drawing tests: a
// solid block, an 8 x 8 checker for tiled backgrounds, and a one-frame
// sprite of a picture.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/datapack/datapack.h"

namespace room_pictures {

inline datapack::Picture Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    datapack::Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255)};
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = r;
        p.rgba[i + 1] = g;
        p.rgba[i + 2] = b;
    }
    return p;
}

// 8 x 8: the top-left 4 x 4 quarter and the bottom-right one light.
inline datapack::Picture Checker() {
    datapack::Picture p = Solid(8, 8, 40, 40, 90);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            if ((x < 4) == (y < 4)) {
                uint8_t* px = &p.rgba[size_t(y * 8 + x) * 4];
                px[0] = 90, px[1] = 90, px[2] = 160;
            }
    return p;
}

inline datapack::Sprite MakeSprite(const char* name, datapack::Picture frame) {
    datapack::Sprite s;
    s.name = name;
    s.width = frame.width;
    s.height = frame.height;
    s.frames.push_back(std::move(frame));
    return s;
}

} // namespace room_pictures
