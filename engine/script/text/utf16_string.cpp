#include "engine/script/text/utf16_string.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/memory/memory_manager.h"
#include "engine/ds/utf8.h"

namespace {

constexpr uint32_t kFirstSupplementary = 0x10000;

int UnitsOf(uint32_t code) { return code < kFirstSupplementary ? 1 : 2; }

uint16_t HighSurrogate(uint32_t code) { return static_cast<uint16_t>(((code - kFirstSupplementary) >> 10) + 0xD800); }
uint16_t LowSurrogate(uint32_t code) { return static_cast<uint16_t>(((code - kFirstSupplementary) & 0x3FF) + 0xDC00); }

bool IsHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

C_UTF16String::C_UTF16String(const char* utf8) {
    if (!utf8) return;
    int32_t count = 0;
    for (const char* p = utf8;;) {
        const uint32_t code = Utf8_DecodeChar(&p);
        if (code == 0) break;
        count += UnitsOf(code);
    }
    length_ = count;
    if (count == 0) return;
    units_ = static_cast<uint16_t*>(
        MemoryManager::Alloc(static_cast<uint32_t>(count) * 2u, __FILE__, __LINE__, true));
    int32_t i = 0;
    for (const char* p = utf8;;) {
        const uint32_t code = Utf8_DecodeChar(&p);
        if (code == 0) break;
        if (code < kFirstSupplementary) {
            units_[i++] = static_cast<uint16_t>(code);
        } else {
            units_[i++] = HighSurrogate(code);
            units_[i++] = LowSurrogate(code);
        }
    }
}

C_UTF16String::~C_UTF16String() { MemoryManager::Free(units_); }

int32_t C_UTF16String::IndexOf(const C_UTF16String& needle, int32_t start) const {
    start = std::max(start, 0);
    if (needle.length_ == 0) return std::min(start, length_);
    if (start >= length_) return -1;
    const size_t bytes = static_cast<size_t>(needle.length_) * 2u;
    for (int32_t i = start; i + needle.length_ <= length_; ++i)
        if (std::memcmp(units_ + i, needle.units_, bytes) == 0) return i;
    return -1;
}

void C_UTF16String::ToUtf8(RValue* result, int32_t start, int32_t count) const {
    start = std::clamp(start, 0, length_);
    count = std::clamp(count, 0, length_ - start);
    // At most three bytes per unit, four per pair, and the terminator.
    std::string text(static_cast<size_t>(count) * 3u + 1u, '\0');
    char* out = text.data();
    const int32_t end = start + count;
    for (int32_t i = start; i < end; ++i) {
        uint32_t code = units_[i];
        if (IsHigh(units_[i]) && i + 1 < end && IsLow(units_[i + 1])) {
            code = (code - 0xD7C0u) << 10 | (units_[i + 1] - 0xDC00u);
            ++i;
        }
        Utf8_EncodeChar(&out, code);
    }
    *out = '\0';
    RValue_SetString(result, text.c_str());
}

uint16_t Utf8_UnitAt(const char* text, int32_t n, const char** reached) {
    const char* p = text ? text : "";
    int32_t unit = 0;
    uint16_t found = 0;
    for (;;) {
        const uint32_t code = Utf8_DecodeChar(&p);
        if (code == 0) break;
        const int units = UnitsOf(code);
        if (n >= unit && n < unit + units) {
            if (units == 1) found = static_cast<uint16_t>(code);
            else found = n == unit ? HighSurrogate(code) : LowSurrogate(code);
            break;
        }
        unit += units;
    }
    if (reached) *reached = p;
    return found;
}

void TextBuffer_AppendOrSkip(TextBuffer* buffer, const char* text) {
    if (text) TextBuffer_Append(buffer, text);
}

void Text_AppendChar(char* buffer, char c) {
    char* end = buffer + std::strlen(buffer);
    end[0] = c;
    end[1] = '\0';
}

void Text_Append(char* buffer, const char* text) { std::strcpy(buffer + std::strlen(buffer), text); }
