/*
 * Computes an MD5 digest over data fed in pieces of any size. Init must come first, then any
 * number of updates, then Final. Between calls the context keeps the bytes that do not yet fill a
 * 64-byte block, and the bit count tells how many those are. Final sends its padding through
 * Update too, so a context needs Init again before the next message.
 */
#include "engine/core/text/md5.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int r) {
    // r must be 1 to 31, since a shift by 32 would be undefined; the shift table stays within 4 to
    // 23.
    return (x << r) | (x >> (32 - r));
}

// Per-step shift amounts and additive constants (floor(|sin(i + 1)| * 2^32)).
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kAdd[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = block + 4 * i;
        // Assembling the words byte by byte, low byte first, gives the same result on any host and
        // needs no alignment.
        x[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // Each round reads the 16 words in another order: steps 16 and 17 take words 1 and 6,
            // step 32 takes word 5 and step 48 word 0.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t next = b + Rotl(a + f + kAdd[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void MD5_Init(MD5Context* ctx) {
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xEFCDAB89u;
    ctx->state[2] = 0x98BADCFEu;
    ctx->state[3] = 0x10325476u;
    std::memset(ctx->block, 0, sizeof ctx->block);
    std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5_Update(MD5Context* ctx, const void* data, size_t length) {
    if (data == nullptr || length == 0) return;
    const auto* input = static_cast<const uint8_t*>(data);

    // The count is in bits: after 100 bytes it is 800, and 100 & 63 gives 36 bytes held.
    size_t index = (ctx->count[0] >> 3) & 0x3F;
    // The 64-bit sum carries from the low word into the high one.
    const uint64_t bits = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + (uint64_t(length) << 3);
    ctx->count[0] = uint32_t(bits);
    ctx->count[1] = uint32_t(bits >> 32);

    const size_t room = 64 - index;
    size_t i = 0;
    // With 36 bytes held and 100 arriving, 28 complete the block, the next 64 are processed
    // straight from the input, and the last 8 are stored below.
    if (length >= room) {
        std::memcpy(ctx->block + index, input, room);
        Transform(ctx->state, ctx->block);
        for (i = room; i + 63 < length; i += 64)
            Transform(ctx->state, input + i);
        index = 0;
    }
    std::memcpy(ctx->block + index, input + i, length - i);
}

void MD5_Final(MD5Context* ctx) {
    // The length is saved before padding, because the updates below raise the count.
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = uint8_t(ctx->count[0] >> (8 * i));
        bits[4 + i] = uint8_t(ctx->count[1] >> (8 * i));
    }
    const size_t index = (ctx->count[0] >> 3) & 0x3F;
    // Padding is 1 to 64 bytes and leaves 8 free for the length: 55 held bytes need 1, 56 need 64.
    const size_t pad = index < 56 ? 56 - index : 120 - index;
    uint8_t padding[64] = {0x80};
    MD5_Update(ctx, padding, pad);
    MD5_Update(ctx, bits, 8);
    for (int i = 0; i < 16; ++i)
        ctx->digest[i] = uint8_t(ctx->state[i / 4] >> (8 * (i % 4)));
}
