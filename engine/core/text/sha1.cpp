/*
 * Computes a SHA-1 digest over data fed in pieces. Bytes collect in the context's block, and each
 * full 64 bytes are worked into the hash words. A context must be reset first; taking the result
 * pads the message once and closes the context to more input.
 */
#include "engine/core/text/sha1.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int r) {
    return (x << r) | (x >> (32 - r));
}

void ProcessBlock(SHA1Context* c) {
    constexpr uint32_t K[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = c->block + 4 * t;
        // Words are read high byte first, whatever the host's byte order.
        w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    for (int t = 16; t < 80; ++t)
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = c->hash[0], b = c->hash[1], cc = c->hash[2], d = c->hash[3], e = c->hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & cc) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ cc ^ d;
        else
            f = (b & cc) | (b & d) | (cc & d);
        const uint32_t temp = Rotl(a, 5) + f + e + w[t] + K[t / 20];
        e = d;
        d = cc;
        cc = Rotl(b, 30);
        b = a;
        a = temp;
    }
    c->hash[0] += a;
    c->hash[1] += b;
    c->hash[2] += cc;
    c->hash[3] += d;
    c->hash[4] += e;
    // PadMessage relies on this reset when the padding needs a second block.
    c->block_index = 0;
}

// Pads to 56 bytes modulo 64 and appends the bit length, high word first.
void PadMessage(SHA1Context* c) {
    // There is room for this byte, since SHA1_Input empties the block as soon as it holds 64.
    c->block[c->block_index++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes held the index is now 56 and one block is
    // enough; with 56 it is 57, so this block is filled up and a second carries the length.
    if (c->block_index > 56) {
        std::memset(c->block + c->block_index, 0, 64 - c->block_index);
        ProcessBlock(c);
    }
    std::memset(c->block + c->block_index, 0, 56 - c->block_index);
    for (int i = 0; i < 4; ++i) {
        c->block[56 + i] = uint8_t(c->length_high >> (24 - 8 * i));
        c->block[60 + i] = uint8_t(c->length_low >> (24 - 8 * i));
    }
    ProcessBlock(c);
}

} // namespace

void SHA1_Reset(SHA1Context* c) {
    c->hash[0] = 0x67452301u;
    c->hash[1] = 0xEFCDAB89u;
    c->hash[2] = 0x98BADCFEu;
    c->hash[3] = 0x10325476u;
    c->hash[4] = 0xC3D2E1F0u;
    c->length_low = 0;
    c->length_high = 0;
    std::memset(c->block, 0, sizeof c->block);
    c->block_index = 0;
    c->computed = 0;
    c->corrupted = 0;
}

void SHA1_Input(SHA1Context* c, const void* data, size_t length) {
    if (length == 0 || data == nullptr) return;
    if (c->computed) {
        c->corrupted = 1;
        return;
    }
    if (c->corrupted) return;

    const auto* p = static_cast<const uint8_t*>(data);
    while (length-- > 0 && !c->corrupted) {
        c->block[c->block_index++] = *p++;
        c->length_low += 8;
        // The low word grows in steps of 8, which divides 2^32, so an overflow lands exactly on 0.
        if (c->length_low == 0) {
            c->length_high += 1;
            if (c->length_high == 0) c->corrupted = 1; // more than 2^64 bits
        }
        if (c->block_index == 64) ProcessBlock(c);
    }
}

bool SHA1_Result(SHA1Context* c) {
    if (c->corrupted) return false;
    // Later calls skip the padding and return the same digest.
    if (!c->computed) {
        PadMessage(c);
        // Wipes the message bytes left in the context; the hash words stay.
        std::memset(c->block, 0, sizeof c->block);
        c->length_low = 0;
        c->length_high = 0;
        c->computed = 1;
    }
    return true;
}

// Does not check the state, so call it only after SHA1_Result has returned true.
void SHA1_Digest(const SHA1Context* c, uint8_t out[20]) {
    for (int i = 0; i < 20; ++i)
        out[i] = uint8_t(c->hash[i / 4] >> (24 - 8 * (i % 4)));
}
