// Splitting a text into lines: the text is decoded once into 32-bit codes
// and each line is a zero-terminated run inside that buffer.
//
// Without a width, lines break at line feeds and carriage returns: a CR LF
// or LF CR pair is one break, every further CR or LF another, so "a CR LF LF
// b" is three lines; a break at the very end adds no empty line.
//
// With a width (>= 0), lines are filled word by word with the font's
// unscaled advances: leading spaces stay in a line but are not measured, a
// line feed still breaks, a word longer than the width gets a line of its
// own, and when not even one character fits the rest of the text is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CFontZR;

class TStringList {
  public:
    int32_t Count() const { return int32_t(m_starts.size()); }
    const uint32_t* Line(int32_t i) const { return m_buffer.data() + m_starts[size_t(i)]; }
    void Clear() {
        m_buffer.clear();
        m_starts.clear();
    }

  private:
    friend void GR_Text_SplitLines(const char* text, int32_t width, CFontZR* font, TStringList* lines);
    std::vector<uint32_t> m_buffer;
    std::vector<size_t> m_starts;
};

// Splits UTF-8 text (after the old "#" line-break notation of data older
// than version 2 is applied); width < 0: no wrapping. The font measures
// wrapped lines (it may be null when width < 0).
void GR_Text_SplitLines(const char* text, int32_t width, CFontZR* font, TStringList* lines);

// Characters before the zero.
int32_t Utf32_Length(const uint32_t* text);
