// MurmurHash3, x86 32-bit variant: the hash of the engine's string-keyed maps.
#pragma once

#include <cstdint>

// Hashes len bytes at key (little-endian 4-byte blocks, then the tail).
// A len not above 0 hashes no bytes; key may then be null.
uint32_t MurmurHash3_x86_32(const void* key, int len, uint32_t seed);

// The hash of a text's bytes up to its terminator, seed 0. Null and "" give 0.
uint32_t String_Hash(const char* text);
