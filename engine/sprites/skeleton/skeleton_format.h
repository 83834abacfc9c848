// The skeleton block of a skeleton sprite's SPRT entry, shared by the loader
// and the data-file tool: a format word, the byte lengths of the skeleton
// (JSON) text and of the atlas text, then
//   format 0 or 1: the single texture's byte length, width and height, the
//                  two texts and the texture bytes;
//   format 2:      a texture count, the two texts and per texture a width,
//                  height and byte length followed by its bytes.
// Textures are encoded images (PNG or "RAW "). Both texts are stored
// scrambled: each byte b becomes (b + key) mod 256 with the key starting at
// kSkeletonTextSeed and becoming key x (key + 1) mod 256 after each byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skeleton_block {

constexpr uint8_t kSkeletonTextSeed = 0x6B;
constexpr int32_t kFormatSingleTexture = 1;
constexpr int32_t kFormatTextureList = 2;

inline void Unscramble(uint8_t* text, size_t size) {
    uint8_t key = kSkeletonTextSeed;
    for (size_t i = 0; i < size; ++i) {
        text[i] = uint8_t(text[i] - key);
        key = uint8_t(key * (key + 1));
    }
}

inline void Scramble(uint8_t* text, size_t size) {
    uint8_t key = kSkeletonTextSeed;
    for (size_t i = 0; i < size; ++i) {
        text[i] = uint8_t(text[i] + key);
        key = uint8_t(key * (key + 1));
    }
}

} // namespace skeleton_block
