/*
 * Keeps the global drawing state and makes the corner colours of textured quads. The colour and
 * alpha setters both rewrite the top byte of the draw colour, so they can be called in either
 * order. The circle precision and its tables change together, first during static initialisation.
 * Repeated requests for white corners are answered from a one-entry cache, which a state reset
 * drops.
 */
#include "engine/gfx/base/draw_state.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/base/colour.h"

DrawState g_DrawState;

namespace {

// Fills the tables before main; s_init is defined after g_DrawState, so the state already exists
// by then.
struct Init {
    Init() { GR_Draw_ResetCirclePrecision(); }
} s_init;

// The white corners are asked for with each quad: kept while the alpha
// changes by no more than 0.0001.
struct WhiteCache {
    bool valid = false;
    bool corner_ids = false;
    float alpha = 0.0f;
    CornerColours colours{};
} s_white;

} // namespace

void GR_Draw_SetColour(uint32_t colour) {
    g_DrawState.colour = Colour_SetAlpha(colour, g_DrawState.alpha);
}

void GR_Draw_SetAlpha(float alpha) {
    g_DrawState.alpha = Colour_FloatToByte(alpha);
    g_DrawState.colour = Colour_SetAlpha(g_DrawState.colour, g_DrawState.alpha);
}

uint32_t GR_Draw_GetColour() {
    return g_DrawState.colour;
}

float GR_Draw_GetAlpha() {
    return float(g_DrawState.alpha) / 255.0f;
}

void GR_Draw_SetCirclePrecision(int32_t n) {
    // 30 becomes 28. The ceiling of 64 keeps index n inside the 65-entry tables.
    n = std::clamp(n, 4, 64) / 4 * 4;
    g_DrawState.precision = n;
    const float pi = 3.14159265f;
    // Entry n is the full turn, so the last segment can read i + 1 without wrapping to 0.
    for (int32_t i = 0; i <= n; ++i) {
        const float a = 2.0f * pi * float(i) / float(n);
        g_DrawState.cos_table[i] = std::cos(a);
        g_DrawState.sin_table[i] = std::sin(a);
    }
}

int32_t GR_Draw_GetCirclePrecision() {
    return g_DrawState.precision;
}

void GR_Draw_ResetCirclePrecision() {
    GR_Draw_SetCirclePrecision(24);
}

void GR_Draw_ResetState() {
    g_DrawState.colour = 0xFF000000u;
    g_DrawState.alpha = 255;
    g_DrawState.corner_ids = false;
    s_white.valid = false;
    GR_Draw_ResetCirclePrecision();
}

CornerColours GR_CornerColoursFromByte(uint32_t colour, uint32_t alpha_byte) {
    const uint32_t c = Colour_SetAlpha(colour, alpha_byte);
    if (!g_DrawState.corner_ids) return {{c, c, c, c}};
    // Bit 0 of red and of blue is cleared first, so adding the corner number cannot carry:
    // 0xFFFFFFFF becomes 0xFFFEFFFE.
    const uint32_t base = c & ~0x10001u;
    return {{base, base + 1, base + 0x10000, base + 0x10001}};
}

CornerColours GR_CornerColours(uint32_t colour, float alpha) {
    const bool white = (colour & 0xFFFFFF) == 0xFFFFFF;
    // The corner id flag is part of the key because GR_SetCornerIds leaves the cache alone. The
    // alpha compared is the one that filled the cache, so small steps cannot add up to a stale
    // answer.
    if (white && s_white.valid && s_white.corner_ids == g_DrawState.corner_ids &&
        std::fabs(s_white.alpha - alpha) <= 0.0001f) {
        return s_white.colours;
    }
    const CornerColours colours = GR_CornerColoursFromByte(colour, GR_ColourWithAlpha(colour, alpha) >> 24);
    if (white) s_white = {true, g_DrawState.corner_ids, alpha, colours};
    return colours;
}

void GR_SetCornerIds(bool on) {
    g_DrawState.corner_ids = on;
}
