/*
 * Hashes a byte range in 4-byte blocks, folds in the remaining 1 to 3 bytes, then the length, and
 * mixes the result; the text form runs the same code with seed 0.
 */
#include "engine/core/text/murmur_hash.h"

#include <cstring>

namespace {

inline uint32_t Rotl32(uint32_t x, int r) {
    return (x << r) | (x >> (32 - r));
}

// Every step is reversible, so different inputs stay different here; 0 stays 0, which is why an
// empty text hashes to 0.
inline uint32_t FinalMix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace

uint32_t MurmurHash3_x86_32(const void* key, int len, uint32_t seed) {
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    if (len < 0 || key == nullptr) len = 0;

    const auto* data = static_cast<const uint8_t*>(key);
    const int nblocks = len / 4;
    uint32_t h = seed;

    for (int i = 0; i < nblocks; ++i) {
        const uint8_t* p = data + 4 * i;
        uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    const uint8_t* tail = data + 4 * nblocks;
    uint32_t k = 0;
    // The cases fall through to gather the tail: a len of 7 leaves 3, so bytes 6, 5 and 4 enter in
    // turn.
    switch (len & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
    }

    // Without the length, a single zero byte would hash like no bytes.
    h ^= uint32_t(len);
    return FinalMix(h);
}

uint32_t String_Hash(const char* text) {
    if (text == nullptr) return 0;
    return MurmurHash3_x86_32(text, int(std::strlen(text)), 0);
}
