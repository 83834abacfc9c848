// Small fonts built by hand for layout and measuring tests: every glyph of
// the given characters has the same advance unless listed otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/text/fonts/font.h"

inline std::unique_ptr<CFontZR> FixedFont(const std::string& characters, int16_t advance, int16_t height = 10,
                                          const std::map<char, int16_t>& advances = {}) {
    auto font = std::make_unique<CFontZR>();
    std::map<uint16_t, FontGlyph> sorted;
    for (char c : characters) {
        const auto found = advances.find(c);
        const int16_t shift = found != advances.end() ? found->second : advance;
        sorted[uint8_t(c)] = FontGlyph{uint8_t(c), 0, 0, shift, height, shift, 0, 0};
    }
    for (const auto& [code, glyph] : sorted)
        font->glyph_store.push_back(glyph);
    font->IndexStore();
    font->line_height = height;
    return font;
}
