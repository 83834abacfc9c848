// MD5 with the context record and calling pattern of the RFC 1321 reference.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t count[2];  // message length in bits, low word then high word
    uint32_t state[4];  // A..D
    uint8_t block[64];  // pending input
    uint8_t digest[16]; // filled by MD5_Final
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* data, size_t length);
// Pads, processes the last block and stores the 16-byte digest in context->digest.
void MD5_Final(MD5Context* context);
