/*
 * Converts between bytes and Base64 text with an alphabet string and an inverse table built from
 * it at compile time. The encoder turns three bytes into four characters and pads a shorter tail;
 * the decoder gathers four sextets, emits three bytes and flushes a partial group at the end. The
 * string and vector overloads size their buffers and then call the pointer versions.
 */
#include "engine/core/text/base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Characters outside the alphabet need -1, since 0 is the valid value of "A".
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

} // namespace

size_t Base64_EncodedLength(size_t len) {
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    return (len + 2) / 3 * 4;
}

void Base64_Encode(const void* data, size_t len, char* out) {
    const auto* in = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    size_t rest = len - i;
    if (rest > 0) {
        uint32_t group = uint32_t{in[i]} << 16;
        if (rest == 2) group |= uint32_t{in[i + 1]} << 8;
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

std::string Base64_Encode(const void* data, size_t len) {
    // The extra character takes the terminating zero the pointer version writes; pop_back then
    // drops it.
    std::string text(Base64_EncodedLength(len) + 1, '\0');
    Base64_Encode(data, len, text.data());
    text.pop_back();
    return text;
}

size_t Base64_Decode(std::string_view text, size_t capacity, uint8_t* out, size_t* read) {
    size_t written = 0;
    uint32_t bits = 0;
    int held = 0; // sextets gathered into bits
    size_t taken = 0;
    for (; taken < text.size(); ++taken) {
        const int8_t v = kDecode[static_cast<uint8_t>(text[taken])];
        if (v < 0) break; // "=" is outside the table too
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++held == 4) {
            for (int shift = 16; shift >= 0; shift -= 8) {
                // Bytes beyond the capacity are dropped while decoding goes on, so the count of
                // characters taken does not depend on the capacity.
                if (written < capacity) out[written++] = static_cast<uint8_t>(bits >> shift);
            }
            bits = 0;
            held = 0;
        }
    }
    if (read != nullptr) *read = taken;
    if (held >= 2) {
        // Left-aligns the partial group to 24 bits. "QQ" holds 16 and 16, so bits is 1040; shifted
        // by 12, its top byte is 65, the one byte that two sextets carry.
        bits <<= 6 * (4 - held);
        if (written < capacity) out[written++] = static_cast<uint8_t>(bits >> 16);
        if (held == 3 && written < capacity) out[written++] = static_cast<uint8_t>(bits >> 8);
    }
    return written;
}

std::vector<uint8_t> Base64_Decode(std::string_view text, size_t* read) {
    // Enough for each full group plus the two bytes a partial one can give: 7 characters reserve 1
    // * 3 + 2 = 5.
    std::vector<uint8_t> out(text.size() / 4 * 3 + 2);
    out.resize(Base64_Decode(text, out.size(), out.data(), read));
    return out;
}
