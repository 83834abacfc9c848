/*
 * Rounds numbers up to powers of two and scans text byte by byte, without validating UTF-8. The
 * line-break conversion counts characters only after replacing the text, so its result describes
 * the converted string.
 */
#include "engine/core/text/text_utils.h"

#include <cstdio>

#include "engine/core/subsystem_hooks/runner_state.h"

uint32_t NextPowerOfTwo(uint32_t n) {
    // The upper bound also keeps the loop finite: above 2^31 the shift would drop p to 0, which
    // stays below n forever.
    if (n == 0 || n > 0x80000000u) return 0;
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

int32_t Utf8_CountByLeadBytes(const std::string& text) {
    int32_t count = 0;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        size_t len = b < 0x80 ? 1 : (b >= 0xF0 && b <= 0xF7) ? 4 : (b & 0x20) == 0 ? 2 : 3;
        i += len;
        ++count;
    }
    return count;
}

int32_t String_HashToNewline(std::string& text) {
    if (!g_Version2Mode) {
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            if (c != '#') {
                out += c;
            } else if (!out.empty() && out.back() == '\\') {
                // The backslash is already in out, so it is overwritten: a\#b becomes a#b.
                out.back() = '#';
            } else {
                out += '\n';
            }
        }
        text = std::move(out);
    }
    return Utf8_CountByLeadBytes(text);
}

std::string Text_ForLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c != 0x7F) {
            out.push_back(byte);
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", c);
        out += escape;
    }
    return out;
}

size_t Utf8_WholeUpTo(std::string_view text, size_t limit) {
    if (limit >= text.size()) return text.size();
    // limit is below the size here, so text[limit] exists; cutting the bytes C3 A9 at 1 steps back
    // to 0.
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80)
        --limit;
    return limit;
}
