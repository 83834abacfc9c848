// Colour helpers: hue-saturation-value both ways.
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
        {0, 255, 255, 0x0000FF},   {85, 255, 255, 0x00FF00},    {170, 255, 255, 0xFF0000},
        {0, 0, 128, 0x808080},     {42.5f, 255, 255, 0x00FFFF}, // 60 degrees: yellow
        {300, -5, 999, 0xFFFFFF}, // clamped by HSV_Set: hue 255, saturation 0, value 255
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

} // namespace
