/*
 * Turns font data compiled into the program into font objects. One function describes the default
 * font for Font_CreateBuiltin, one decodes the legacy page into a texture for Font_CreateLegacy,
 * and one hands out the raw legacy page and table without making a font. Each create call builds a
 * new font.
 */
#include "engine/text/fonts/builtin_fonts.h"

#include <cstdint>
#include <iterator>

#include "engine/gfx/textures/texture_table.h"
#include "engine/text/fonts/font.h"

namespace {

#include "text/builtin_font_data.inc"

} // namespace

CFontZR* BuiltinFonts_CreateDefault() {
    const BuiltinFontDesc desc{"builtin",
                               "Roboto Mono",
                               11,
                               true,
                               false,
                               0x03010020u,
                               127,
                               1.0f,
                               1.0f,
                               int32_t(std::size(kBuiltinFontGlyphs)),
                               kBuiltinFontGlyphs,
                               uint32_t(sizeof(kBuiltinFontPage)),
                               kBuiltinFontPage};
    return Font_CreateBuiltin(desc);
}

CFontZR* BuiltinFonts_CreateLegacy() {
    const int32_t texture = Font_TextureFromPng(kLegacyFontPage, sizeof(kLegacyFontPage));
    // The last code is inclusive, hence the -1: a table of 105 rows from 32 on ends at 136.
    return Font_CreateLegacy(kLegacyFontTable, 32, 32 + int32_t(std::size(kLegacyFontTable)) - 1, texture,
                             kLegacyFontPageWidth, kLegacyFontPageHeight);
}

// The pointers lead to static data, so the caller must not free them.
LegacyFontPage BuiltinFonts_LegacyPage() {
    return LegacyFontPage{kLegacyFontPage,
                          sizeof(kLegacyFontPage),
                          kLegacyFontTable,
                          32,
                          int32_t(std::size(kLegacyFontTable)),
                          kLegacyFontPageWidth,
                          kLegacyFontPageHeight};
}
