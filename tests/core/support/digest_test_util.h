// Hexadecimal text of digest bytes, for comparing against published answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string DigestHex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}
