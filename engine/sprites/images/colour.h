// Colour conversions of the drawing builtins: the engine's colour word (red
// in the low byte, then green, blue, alpha), a red-green-blue byte triple
// stored blue first, and hue-saturation-value on a 0..255 scale (hue 255 is
// 360 degrees). Results carry alpha 0. Single precision throughout.
#pragma once

#include <cstdint>

// Bytes 0, 1, 2 hold blue, green, red.
struct RGBTriple {
    uint8_t bytes[3] = {0, 0, 0};
};

struct HSVTriple {
    float hue = 0, saturation = 0, value = 0;
};

void RGB_Set(RGBTriple* triple, uint8_t red, uint8_t green, uint8_t blue);
uint32_t RGB_ToColour(const RGBTriple& triple);
// Each value clamped to 0..255.
void HSV_Set(HSVTriple* hsv, float hue, float saturation, float value);
uint32_t HSV_ToColour(const HSVTriple& hsv);
void HSV_ToRGB(RGBTriple* triple, const HSVTriple& hsv);
void RGB_ToHSV(HSVTriple* hsv, const RGBTriple& triple);
void Colour_ToHSV(HSVTriple* hsv, uint32_t colour);
