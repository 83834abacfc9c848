/*
 * Converts between the colour word, the blue-first byte triple and hue-saturation-value. The
 * triple is the middle step: HSV_ToColour goes through HSV_ToRGB and RGB_ToColour, Colour_ToHSV
 * through RGB_Set and RGB_ToHSV. No state is kept between calls.
 */
#include "engine/sprites/images/colour.h"

#include <algorithm>
#include <cmath>

#include "engine/core/value/x86_arith.h"

namespace {

float Clamp255(float v) {
    return std::clamp(v, 0.0f, 255.0f);
}

// Rounds to the nearest byte by adding a half and cutting: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ChannelByte(float unit) {
    const int32_t v = X86_DoubleToInt32(std::trunc(unit * 255.0f + 0.5f));
    return uint8_t(std::clamp(v, 0, 255));
}

} // namespace

void RGB_Set(RGBTriple* triple, uint8_t red, uint8_t green, uint8_t blue) {
    triple->bytes[0] = blue;
    triple->bytes[1] = green;
    triple->bytes[2] = red;
}

// Byte 0 is blue and goes to bits 16 to 23, so bytes 1, 2, 3 give 0x010203.
uint32_t RGB_ToColour(const RGBTriple& triple) {
    return uint32_t(triple.bytes[0]) << 16 | uint32_t(triple.bytes[1]) << 8 | triple.bytes[2];
}

void HSV_Set(HSVTriple* hsv, float hue, float saturation, float value) {
    hsv->hue = Clamp255(hue);
    hsv->saturation = Clamp255(saturation);
    hsv->value = Clamp255(value);
}

uint32_t HSV_ToColour(const HSVTriple& hsv) {
    RGBTriple triple;
    HSV_ToRGB(&triple, hsv);
    return RGB_ToColour(triple);
}

void HSV_ToRGB(RGBTriple* triple, const HSVTriple& hsv) {
    float h = hsv.hue * 360.0f / 255.0f;
    // 360 degrees is red like 0, but would give sector 6, fall into the default case and come out
    // magenta.
    if (h == 360.0f) h = 0.0f;
    const float s = hsv.saturation / 255.0f;
    const float v = hsv.value / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0.0f) {
        h /= 60.0f;
        // i is the 60-degree sector and f the way through it. Hue 85 is 120 degrees: i = 2, f = 0,
        // and at full saturation and value p = t = 0, pure green.
        const int32_t i = X86_DoubleToInt32(h);
        const float f = h - float(i);
        const float p = (1.0f - s) * v;
        const float q = (1.0f - f * s) * v;
        const float t = (1.0f - (1.0f - f) * s) * v;
        switch (i) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
        }
    }
    RGB_Set(triple, ChannelByte(r), ChannelByte(g), ChannelByte(b));
}

void RGB_ToHSV(HSVTriple* hsv, const RGBTriple& triple) {
    const float r = triple.bytes[2] / 255.0f;
    const float g = triple.bytes[1] / 255.0f;
    const float b = triple.bytes[0] / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    float s = 0.0f, h = 0.0f;
    if (max != 0.0f) s = delta / max;
    // A grey has delta 0, which must not be divided by; its hue stays 0.
    if (s != 0.0f) {
        if (r == max)
            h = (g - b) * 60.0f / delta;
        else if (g == max)
            h = (b - r) * 60.0f / delta + 120.0f;
        else
            h = (r - g) * 60.0f / delta + 240.0f;
        // Red-led colours with more blue than green come out negative: magenta gives -60, so 300.
        if (h < 0.0f) h += 360.0f;
    }
    hsv->value = Clamp255(max * 255.0f);
    hsv->saturation = Clamp255(s * 255.0f);
    hsv->hue = Clamp255(h * 255.0f / 360.0f);
}

void Colour_ToHSV(HSVTriple* hsv, uint32_t colour) {
    RGBTriple triple;
    RGB_Set(&triple, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
    RGB_ToHSV(hsv, triple);
}
