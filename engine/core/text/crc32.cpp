#include "engine/core/text/crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> BuildTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = BuildTable();

uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

} // namespace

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
