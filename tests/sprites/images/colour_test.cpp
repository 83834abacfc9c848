// Colour helpers: hue-saturation-value both ways and merging two colours.
#include <gtest/gtest.h>

#include "engine/sprites/images/colour.h"

namespace {

TEST(ColourTest, HsvOfPrimariesAndGrey) {
    struct Case {
        uint32_t colour;
        float hue, saturation, value;
    };
    const Case cases[] = {
        {0x0000FF, 0, 255, 255},         // red
        {0x00FF00, 85, 255, 255},        // green: 120 degrees
        {0xFF0000, 170, 255, 255},       // blue: 240 degrees
        {0x808080, 0, 0, 128},           // grey: no hue, no saturation
        {0x000000, 0, 0, 0},             // black
        {0xFF00FF, 212.5f, 255, 255},    // magenta: 300 degrees
        {0x00407F, 21.417324f, 255, 127} // hue (64 / 127) x 60 degrees, scaled by 255 / 360
    };
    for (const Case& c : cases) {
        HSVTriple hsv;
        Colour_ToHSV(&hsv, c.colour);
        EXPECT_FLOAT_EQ(hsv.hue, c.hue) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.saturation, c.saturation) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.value, c.value) << std::hex << c.colour;
    }
}

TEST(ColourTest, HsvToColour) {
    struct Case {
        float hue, saturation, value;
        uint32_t colour;
    };
    const Case cases[] = {
        {255, 255, 255, 0x0000FF}, // hue 255 is 360 degrees, read as 0: red
        {0, 255, 255, 0x0000FF},   {85, 255, 255, 0x00FF00}, {170, 255, 255, 0xFF0000},
        {0, 0, 128, 0x808080},     {42.5f, 255, 255, 0x00FFFF}, // 60 degrees: yellow
        {300, -5, 999, 0xFFFFFF},  // clamped by HSV_Set: hue 255, saturation 0, value 255
    };
    for (const Case& c : cases) {
        HSVTriple hsv;
        HSV_Set(&hsv, c.hue, c.saturation, c.value);
        EXPECT_EQ(HSV_ToColour(hsv), c.colour) << c.hue << " " << c.saturation << " " << c.value;
    }
    RGBTriple t;
    RGB_Set(&t, 1, 2, 3);
    EXPECT_EQ(t.bytes[0], 3); // stored blue first
    EXPECT_EQ(RGB_ToColour(t), 0x030201u);
}

TEST(ColourTest, MergeColour) {
    struct Case {
        uint32_t a, b;
        float amount;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFF102030, 0x80FFFFFF, 0.0f, 0x102030},  // amount 0: the first colour, alpha 0
        {0xFF102030, 0x80405060, 1.0f, 0x405060},  // amount 1: the second
        {0x000000, 0x0000FF, 0.5f, 0x000080},      // 127.5 rounds to even: 128
        {0x000000, 0x000003, 0.5f, 0x000002},      // 1.5 -> 2
        {0x000000, 0x000005, 0.5f, 0x000002},      // 2.5 -> 2
        {0x000000, 0x0000FF, 2.0f, 0x0000FE},      // not clamped: 510 keeps its low 8 bits
        {0x0000FF, 0x000000, 2.0f, 0x000001},      // -255 -> low 8 bits of -255
    };
    for (const Case& c : cases)
        EXPECT_EQ(GR_MergeColour(c.a, c.b, c.amount), c.expected) << std::hex << c.a << " " << c.b << " " << c.amount;
}

} // namespace
