#include "engine/text/layout/text_lines.h"

#include "engine/core/text/text_utils.h"
#include "engine/ds/utf8.h"
#include "engine/text/fonts/font.h"

namespace {

constexpr uint32_t kLF = 10, kCR = 13, kSpace = 32;

// Lines end at CR or LF. The character that ended the last line is
// remembered: a break character at a line's start that completes a pair
// with it (LF after CR, CR after LF) is dropped and the remembered end stays
// as it was, so "a CR LF LF b" is two lines; any other break at a line's
// start ends an empty line and is remembered in its turn.
void SplitAtBreaks(std::vector<uint32_t>& b, size_t n, std::vector<size_t>* starts) {
    uint32_t last_end = 0; // nothing before the first line
    size_t start = 0;
    while (start < n) {
        const uint32_t first = b[start];
        if (first == kLF || first == kCR) {
            const bool pair = last_end == (first == kLF ? kCR : kLF);
            if (!pair) {
                b[start] = 0;
                starts->push_back(start);
                last_end = first;
            }
            ++start;
            continue;
        }
        size_t e = start;
        while (e < n && b[e] != kLF && b[e] != kCR)
            ++e;
        starts->push_back(start);
        if (e == n) return;
        last_end = b[e];
        b[e] = 0;
        start = e + 1;
    }
}

void SplitWrapped(std::vector<uint32_t>& b, size_t n, int32_t width, CFontZR* font,
                  std::vector<size_t>* starts) {
    size_t start = 0;
    while (start < n) {
        size_t p = start;
        while (p < n && b[p] == kSpace)
            ++p;
        int64_t sum = 0;
        bool measured = false;
        while (p < n && sum < width && b[p] != kLF) {
            sum += font != nullptr ? font->GetGlyphShift(b[p]) : 0;
            ++p;
            measured = true;
        }
        if (measured && sum > width) --p;

        size_t e;
        if (p < n && b[p] == kLF) {
            b[p] = 0;
            starts->push_back(start);
            start = p + 1;
            continue;
        }
        if (p == start) return;
        size_t space = p;
        bool found = p == n || b[p] == kSpace;
        while (!found && space > start) {
            --space;
            found = b[space] == kSpace;
        }
        if (found) {
            e = space;
            while (e > start && b[e - 1] == kSpace)
                --e;
        } else {
            e = start;
            while (e < n && b[e] != kSpace)
                ++e;
        }
        if (e == start) {
            start = e + 1;
            continue;
        }
        if (e < n) b[e] = 0;
        starts->push_back(start);
        start = e + 1;
    }
}

} // namespace

void GR_Text_SplitLines(const char* text, int32_t width, CFontZR* font, TStringList* lines) {
    lines->Clear();
    if (text == nullptr) return;
    std::string copy(text);
    String_HashToNewline(copy);
    const char* cursor = copy.c_str();
    std::vector<uint32_t>& b = lines->m_buffer;
    b.reserve(copy.size() + 1);
    while (*cursor != 0)
        b.push_back(Utf8_DecodeChar(&cursor));
    const size_t n = b.size();
    b.push_back(0);
    if (n == 0) return;
    if (width < 0)
        SplitAtBreaks(b, n, &lines->m_starts);
    else
        SplitWrapped(b, n, width, font, &lines->m_starts);
}

int32_t Utf32_Length(const uint32_t* text) {
    int32_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}
