/*
 * Computes how many bytes a Base64 text yields and decodes it into a caller's block through the
 * core codec, treating null text as empty.
 */
#include "engine/runner/builtins/base64_text.h"

#include <cstring>
#include <string_view>

namespace {

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

int32_t Base64_DecodedLength(const char* text) {
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    if (n == 0) return 0;
    // Start of the last group, full or partial. For 7 characters it is 4: the first group counts 3
    // bytes, and characters 5 and 6 add one each, giving 5.
    const size_t last = (n + 3) / 4 * 4 - 4;
    int32_t length = int32_t(3 * (last / 4));
    for (size_t i = last + 1; i < n && i < last + 4 && InAlphabet(text[i]); ++i)
        ++length;
    return length;
}

void Base64_Decode(const char* text, int32_t size, uint8_t* out, bool terminate) {
    if (size <= 0 || out == nullptr) return;
    // With terminate and a size of 1 there is no room for data, and only the zero is written.
    const size_t capacity = terminate ? size_t(size) - 1 : size_t(size);
    const size_t written = Base64_Decode(std::string_view(text != nullptr ? text : ""), capacity, out);
    if (terminate) out[written] = 0;
}
