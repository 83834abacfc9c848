// The drawing state every routine reads: the draw colour (its top byte is
// always the draw alpha), the draw alpha, the pixel offset added to the
// coordinates of the primitives, the circle precision with its sine and
// cosine tables, and the corner ids of textured quads.
#pragma once

#include <cstdint>

struct DrawState {
    uint32_t colour = 0xFF000000u;
    uint32_t alpha = 255;
    float offset_x = 1.0f, offset_y = 1.0f;
    int32_t precision = 24;
    float cos_table[65] = {};
    float sin_table[65] = {};
    bool corner_ids = false;
};
extern DrawState g_DrawState;

// Draw colour := (colour & 0xFFFFFF) with the draw alpha.
void GR_Draw_SetColour(uint32_t colour);
// Draw alpha := Colour_FloatToByte(alpha); the colour's top byte follows.
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();
float GR_Draw_GetAlpha();
// n clamped to 4..64 and rounded down to a multiple of 4; tables rebuilt.
void GR_Draw_SetCirclePrecision(int32_t n);
int32_t GR_Draw_GetCirclePrecision();
void GR_Draw_ResetCirclePrecision();
// Colour, alpha, precision and corner ids back to their defaults.
void GR_Draw_ResetState();

// The four corner colours of a textured quad (top-left, top-right,
// bottom-right, bottom-left): the colour with the alpha byte, and with corner
// ids on, the corner number in the low bits of red and blue.
struct CornerColours {
    uint32_t c[4];
};
CornerColours GR_CornerColours(uint32_t colour, float alpha);
// With the alpha byte already made.
CornerColours GR_CornerColoursFromByte(uint32_t colour, uint32_t alpha_byte);
void GR_SetCornerIds(bool on);
