/*
 * Computes a reflected CRC-32 with tables built at compile time. The buffer and string entry
 * points start the register at 0xFFFFFFFF and pass their bytes to one update loop, which folds
 * eight at a time and the rest singly. The register is returned without a final inversion, so null
 * or empty input gives the starting value.
 */
#include "engine/core/text/crc32.h"

#include <array>
#include <cstring>

namespace {

// Slice k maps a byte to its CRC contribution k bytes further on: slice 0 is
// the common byte table, and eight slices fold eight bytes in one step.
constexpr std::array<std::array<uint32_t, 256>, 8> BuildSlices() {
    std::array<std::array<uint32_t, 256>, 8> slices{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        slices[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        // Each slice pushes the previous one through one more zero byte, so k has to ascend.
        for (size_t k = 1; k < 8; ++k)
            slices[k][n] = (slices[k - 1][n] >> 8) ^ slices[0][slices[k - 1][n] & 0xFF];
    }
    return slices;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = BuildSlices();
constexpr const std::array<uint32_t, 256>& kTable = kSlices[0];

uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) {
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t low;
        uint32_t high;
        // Copying avoids unaligned reads. The lookups below take the lowest byte as the first in
        // memory, which assumes little-endian order.
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= crc;
        // The first byte has seven more behind it in the block and uses slice 7; the last uses
        // slice 0.
        crc = kSlices[7][low & 0xFF] ^ kSlices[6][(low >> 8) & 0xFF] ^ kSlices[5][(low >> 16) & 0xFF] ^
              kSlices[4][low >> 24] ^ kSlices[3][high & 0xFF] ^ kSlices[2][(high >> 8) & 0xFF] ^
              kSlices[1][(high >> 16) & 0xFF] ^ kSlices[0][high >> 24];
    }
    for (size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

} // namespace

// Nothing to prepare, as the tables are compile-time constants.
void CRC32_Init() {}

const uint32_t* CRC32_Table() {
    return kTable.data();
}

uint32_t CRC32_Buffer(const void* data, int32_t length) {
    if (data == nullptr || length < 1) return 0xFFFFFFFFu;
    return Update(0xFFFFFFFFu, static_cast<const uint8_t*>(data), size_t(length));
}

uint32_t CRC32_String(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    return Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}
