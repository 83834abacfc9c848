// CRC-32 in the engine's form: the reflected polynomial 0xEDB88320 (the
// table of the common CRC-32), started at 0xFFFFFFFF and NOT inverted at the
// end, so every value is the bitwise complement of the usual CRC-32. Map
// keys, buffers and reliable datagrams all use this form.
#pragma once

#include <cstdint>

// Makes the table available. The table is built at compile time, so CRC
// values are right even before this is called; calling it any number of
// times, from any thread, is harmless.
void CRC32_Init();

// The 256-entry table, for callers that run the CRC byte by byte.
const uint32_t* CRC32_Table();

// CRC of length bytes at data. A length below 1 (or null data) gives 0xFFFFFFFF.
uint32_t CRC32_Buffer(const void* data, int32_t length);

// CRC of a text's bytes up to its terminator. Null and "" give 0xFFFFFFFF.
uint32_t CRC32_String(const char* text);
