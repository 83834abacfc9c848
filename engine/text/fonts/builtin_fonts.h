// The built-in default fonts, baked at build time from the font file under
// content/fonts: the default font of version-2 data ("builtin", a bold
// monospaced face of 11 points, characters 32 to 127 and the fallback glyph)
// and the legacy default font of older data ("debug", 10 points, characters
// 32 to 136, each glyph as wide as its advance).
#pragma once

#include <cstddef>
#include <cstdint>

struct CFontZR;

CFontZR* BuiltinFonts_CreateDefault();
CFontZR* BuiltinFonts_CreateLegacy();

// The legacy font's page: a 256 x 128 PNG and its table of {x, y, width,
// height} bytes per character from `first` on (the debug overlay draws its
// text from the same page).
struct LegacyFontPage {
    const uint8_t* png;
    size_t png_size;
    const uint8_t (*table)[4];
    int32_t first;
    int32_t count;
    int32_t width, height;
};
LegacyFontPage BuiltinFonts_LegacyPage();
