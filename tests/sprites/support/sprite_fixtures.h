// Small sprite pieces for the data-file tool and the collision tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/datapack/game_description.h"

namespace sprite_test {

// An opaque w x h frame whose pixels all carry the tag in red.
inline datapack::Picture Frame(int32_t w, int32_t h, uint8_t tag) {
    datapack::Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255)};
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        p.rgba[i] = tag;
    return p;
}

// A w x h mask with the listed pixel indices solid.
inline std::vector<uint8_t> SolidMask(int32_t w, int32_t h, std::initializer_list<int> solid) {
    std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
    for (int i : solid)
        mask[size_t(i)] = 1;
    return mask;
}

// A w x h mask drawn as rows of '#' (solid) and '.'.
inline std::vector<uint8_t> DrawnMask(std::initializer_list<const char*> rows) {
    std::vector<uint8_t> mask;
    for (const char* row : rows)
        for (const char* c = row; *c != '\0'; ++c)
            mask.push_back(*c == '#');
    return mask;
}

} // namespace sprite_test
