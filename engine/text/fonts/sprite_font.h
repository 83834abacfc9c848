// Sprite fonts: frame i of a sprite is the glyph of the i-th character of a
// character map. A glyph's width field holds its frame index; glyphs draw
// through the sprite's own drawing, spaces only advance.
#pragma once

#include <cstdint>
#include <string>

struct CFontZR;
struct FontGlyph;

// Proportional: each glyph as wide as its frame's trimmed image, else the
// sprite's width; `separation` is added to every advance. A map without a
// space gets one as wide as the widest glyph. A sprite that does not exist
// or has no page-entry frames gives an empty font.
CFontZR* Font_CreateFromSprite(int32_t sprite, const std::string& characters, bool proportional,
                               int32_t separation);

// The glyphs of a line with the sprite drawer, pen from (x, top) along the
// angle (degrees); the colour is 24-bit.
void SpriteFont_DrawLine(CFontZR* font, float x, float top, const uint32_t* line, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha);
// One glyph's whole frame with four corner colours.
void SpriteFont_DrawGlyphGeneral(const CFontZR* font, const FontGlyph& glyph, float x, float y, float xscale,
                                 float yscale, float angle, const uint32_t colours[4], float alpha);
