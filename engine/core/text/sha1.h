// SHA-1 with the context record and calling pattern of the RFC 3174
// reference: reset, feed any number of times, then take the result.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1Context {
    uint32_t hash[5];     // H0..H4; after SHA1_Result, the digest
    uint32_t length_low;  // message length in bits, low word
    uint32_t length_high; // message length in bits, high word
    uint8_t block[64];    // pending input
    int32_t block_index;  // bytes held in block
    int32_t computed;     // the result has been produced
    int32_t corrupted;    // misuse or length overflow: the result is refused
};

void SHA1_Reset(SHA1Context* context);

// Feeds length bytes. Does nothing for a length of 0 or null data. Input after
// the result was taken, or into a corrupted context, marks it corrupted.
void SHA1_Input(SHA1Context* context, const void* data, size_t length);

// Pads and finishes the first time; false when the context is corrupted.
// The digest is hash[0..4], each word read as 4 big-endian bytes.
bool SHA1_Result(SHA1Context* context);

// The 20 digest bytes of a finished context, H0 first, each word big-endian.
void SHA1_Digest(const SHA1Context* context, uint8_t out[20]);
