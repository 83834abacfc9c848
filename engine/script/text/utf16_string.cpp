/*
 * Converts between UTF-8 text and UTF-16 code units, and appends bytes to growing builders and
 * fixed buffers. C_UTF16String decodes a whole text once, after which IndexOf and ToUtf8 work
 * directly on unit indexes. Utf8_UnitAt instead decodes from the beginning on each call and
 * allocates nothing, which suits single lookups. Both use the same surrogate helpers, so they
 * number the units alike.
 */
#include "engine/script/text/utf16_string.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/memory/memory_manager.h"
#include "engine/ds/utf8.h"

namespace {

constexpr uint32_t kFirstSupplementary = 0x10000;

int UnitsOf(uint32_t code) {
    return code < kFirstSupplementary ? 1 : 2;
}

// Needs a code of at least 0x10000, or the subtraction wraps. For 0x1F600 the rest is 0xF600: its
// upper bits 0x3D give 0xD83D, and its low ten bits 0x200 give the low surrogate 0xDE00.
uint16_t HighSurrogate(uint32_t code) {
    return static_cast<uint16_t>(((code - kFirstSupplementary) >> 10) + 0xD800);
}
uint16_t LowSurrogate(uint32_t code) {
    return static_cast<uint16_t>(((code - kFirstSupplementary) & 0x3FF) + 0xDC00);
}

bool IsHigh(uint16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(uint16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

// Decodes twice, first to count the units and then to store them. Both passes must split code
// points by the same limit, or the second would write outside the block. Null or empty text leaves
// no block and a length of 0.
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

C_UTF16String::~C_UTF16String() {
    MemoryManager::Free(units_);
}

int32_t C_UTF16String::IndexOf(const C_UTF16String& needle, int32_t start) const {
    start = std::max(start, 0);
    // Comes before the range test, so that an empty needle is still found at the end of the text.
    if (needle.length_ == 0) return std::min(start, length_);
    if (start >= length_) return -1;
    const size_t bytes = static_cast<size_t>(needle.length_) * 2u;
    // Compares plain units without regard to pairs, so a needle that begins with a low surrogate
    // can match inside one. "abc" in "ababc" from 1 fails at 1 and is found at 2.
    for (int32_t i = start; i + needle.length_ <= length_; ++i)
        if (std::memcmp(units_ + i, needle.units_, bytes) == 0) return i;
    return -1;
}

void C_UTF16String::ToUtf8(RValue* result, int32_t start, int32_t count) const {
    start = std::clamp(start, 0, length_);
    // Relies on start being cut already, which keeps the upper bound from going negative: length
    // 5, start 3 and count 10 leave 2 units.
    count = std::clamp(count, 0, length_ - start);
    // At most three bytes per unit, four per pair, and the terminator.
    std::string text(static_cast<size_t>(count) * 3u + 1u, '\0');
    char* out = text.data();
    const int32_t end = start + count;
    for (int32_t i = start; i < end; ++i) {
        uint32_t code = units_[i];
        if (IsHigh(units_[i]) && i + 1 < end && IsLow(units_[i + 1])) {
            // 0xD7C0 is 0xD800 less 0x40, and 0x40 shifted by ten is the 0x10000 to add back.
            // 0xD83D and 0xDE00 give 0x1F400 | 0x200, which is 0x1F600.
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
        // A negative n never fits, so the walk runs to the end of the text and the answer is 0.
        if (n >= unit && n < unit + units) {
            if (units == 1)
                found = static_cast<uint16_t>(code);
            else
                found = n == unit ? HighSurrogate(code) : LowSurrogate(code);
            break;
        }
        unit += units;
    }
    if (reached) *reached = p;
    return found;
}

void TextBuilder_AppendBytes(TextBuilder* builder, const char* bytes, int32_t n) {
    if (n <= 0) return;
    // Summed in 64 bits so that it cannot overflow; the extra byte is for the terminator.
    const int64_t needed = static_cast<int64_t>(builder->length) + n + 1;
    if (needed > builder->capacity) {
        const int64_t grown =
            std::max<int64_t>({2, builder->capacity + builder->capacity / 2, needed + needed / 2});
        // Here and on a failed allocation the whole append is dropped without a signal, and the
        // builder keeps its earlier text.
        if (grown > INT32_MAX) return;
        char* block = static_cast<char*>(
            MemoryManager::ReAlloc(builder->block, static_cast<uint32_t>(grown), __FILE__, __LINE__));
        if (!block) return;
        builder->block = block;
        builder->capacity = static_cast<int32_t>(grown);
    }
    // The bytes must not lie in the builder's own block, which the reallocation may have moved.
    std::memcpy(builder->block + builder->length, bytes, static_cast<size_t>(n));
    builder->length += n;
    builder->block[builder->length] = '\0';
}

void TextBuilder_Append(TextBuilder* builder, const char* text) {
    if (text) TextBuilder_AppendBytes(builder, text, static_cast<int32_t>(std::strlen(text)));
}

// Looks for the end on each call, so building a long text this way costs more with every
// character.
void Text_AppendChar(char* buffer, char c) {
    char* end = buffer + std::strlen(buffer);
    end[0] = c;
    end[1] = '\0';
}

void Text_Append(char* buffer, const char* text) {
    std::strcpy(buffer + std::strlen(buffer), text);
}
