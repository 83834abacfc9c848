// The built-in default fonts, baked at build time from the font file under
// content/fonts: the default font of version-2 data ("builtin", a bold
// monospaced face of 11 points, characters 32 to 127 and the fallback glyph)
// and the legacy default font of older data ("debug", 10 points, characters
// 32 to 136, each glyph as wide as its advance).
#pragma once

struct CFontZR;

CFontZR* BuiltinFonts_CreateDefault();
CFontZR* BuiltinFonts_CreateLegacy();
