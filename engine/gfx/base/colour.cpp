/*
 * Packs and changes the engine's 32-bit colour words, turning float alphas into bytes; both
 * routines that replace an alpha hand the finished byte to Colour_SetAlpha.
 */
#include "engine/gfx/base/colour.h"

#include <algorithm>
#include <cmath>

#include "engine/core/value/x86_arith.h"

uint32_t GR_MakeColour(int32_t r, int32_t g, int32_t b) {
    // The components are added without masking, so r = 256 carries into green as 1.
    return uint32_t(r) + uint32_t(g) * 256u + uint32_t(b) * 65536u;
}

uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha_byte) {
    return (colour & 0xFFFFFFu) | (alpha_byte << 24);
}

uint32_t Colour_FloatToByte(float f) {
    // The negated test sends NaN to 0 as well; 0.5 gives 127.
    if (!(f > 0.0f)) return 0;
    if (f > 1.0f) f = 1.0f;
    return uint32_t(f * 255.0f);
}

uint32_t GR_ColourWithAlpha(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    uint32_t byte = 0;
    if (a > 255.0f)
        byte = 255;
    else if (a > 0.0f)
        byte = uint32_t(a);
    return Colour_SetAlpha(colour, byte);
}

uint32_t GR_ColourWithAlphaRounded(uint32_t colour, float alpha) {
    float a = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
    // std::clamp lets NaN through, and lround has no defined result for it.
    if (std::isnan(a)) a = 0.0f;
    return Colour_SetAlpha(colour, uint32_t(std::lround(a)));
}

uint32_t GR_MergeColour(uint32_t colour1, uint32_t colour2, float amount) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c1 = float((colour1 >> shift) & 0xFF);
        const float c2 = float((colour2 >> shift) & 0xFF);
        const float mixed = std::nearbyint(c1 * (1.0f - amount) + c2 * amount);
        // Overshoot wraps: a mix of 400 is stored as 144.
        result |= (uint32_t(X86_DoubleToInt64(mixed)) & 0xFFu) << shift;
    }
    return result;
}
