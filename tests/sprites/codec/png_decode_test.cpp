// PNG decoding: every colour type arrives as RGBA with the transparency
// rules of the decoder; damaged and oversized files fail cleanly; texture
// pages are halved by the global scale.
#include <gtest/gtest.h>

#include "engine/sprites/images/image_decode.h"
#include "tests/sprites/support/console_capture.h"
#include "tests/sprites/support/image_fixtures.h"

using fixtures::Bytes;
using fixtures::PngPicture;

namespace {

// The rows are plain packed samples without PNG filter bytes. Pictures start out not interlaced; a
// test that needs interlacing sets the flag afterwards.
PngPicture MakePng(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, Bytes rows, Bytes palette = {},
                   Bytes trns = {}) {
    return PngPicture{w, h, depth, type, false, std::move(rows), std::move(palette), std::move(trns)};
}

struct ColourCase {
    const char* name;
    PngPicture picture;
    Bytes expected; // RGBA of every pixel
};

// The type numbers are PNG's own: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA. The byte
// 0x1B holds the 2-bit samples 0, 1, 2, 3, which widen by a factor of 85 to 0, 85, 170, 255. In
// the last two cases the transparency chunk names exactly the pixel's own colour, yet the pixel
// stays opaque.
TEST(PngDecodeTest, EveryColourTypeArrivesAsRgba) {
    const std::vector<ColourCase> cases = {
        {"rgba", MakePng(2, 1, 8, 6, {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6, 7, 8}},
        {"rgb gets opaque alpha",
         MakePng(2, 1, 8, 2, {10, 20, 30, 40, 50, 60}),
         {10, 20, 30, 255, 40, 50, 60, 255}},
        {"grey", MakePng(2, 1, 8, 0, {7, 200}), {7, 7, 7, 255, 200, 200, 200, 255}},
        {"grey 2-bit widened",
         MakePng(4, 1, 2, 0, {0x1B}),
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"grey with alpha", MakePng(1, 1, 8, 4, {90, 33}), {90, 90, 90, 33}},
        {"palette, no transparency",
         MakePng(2, 1, 8, 3, {1, 0}, {9, 8, 7, 1, 2, 3}),
         {1, 2, 3, 255, 9, 8, 7, 255}},
        {"palette transparency becomes alpha; entries past it opaque",
         MakePng(3, 1, 8, 3, {0, 1, 2}, {1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 128}),
         {1, 1, 1, 0, 2, 2, 2, 128, 3, 3, 3, 255}},
        {"16-bit channels keep their high byte",
         MakePng(1, 1, 16, 2, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}),
         {0x12, 0x56, 0x9A, 255}},
        {"rgb transparency chunk is not used",
         MakePng(1, 1, 8, 2, {5, 6, 7}, {}, {0, 5, 0, 6, 0, 7}),
         {5, 6, 7, 255}},
        {"grey transparency chunk is not used", MakePng(1, 1, 8, 0, {9}, {}, {0, 9}), {9, 9, 9, 255}},
    };

    for (const ColourCase& c : cases) {
        const Bytes png = fixtures::BuildPng(c.picture);
        std::vector<uint8_t> rgba;
        int32_t w = 0, h = 0;
        // The false argument keeps the global scale out of it, so sizes and pixels can be compared
        // exactly.
        ASSERT_TRUE(ReadPNG(png.data(), png.size(), false, &rgba, &w, &h)) << c.name;
        EXPECT_EQ(w, int32_t(c.picture.width)) << c.name;
        EXPECT_EQ(h, int32_t(c.picture.height)) << c.name;
        EXPECT_EQ(rgba, c.expected) << c.name;
    }
}

TEST(PngDecodeTest, InterlacedImageMatchesItsRows) {
    // Nine columns and rows go one past the 8 x 8 interlace tile, so partly filled tiles at the
    // right and bottom edges are covered too.
    PngPicture picture = MakePng(9, 9, 8, 6, {});
    picture.interlaced = true;
    for (int i = 0; i < 9 * 9 * 4; ++i)
        picture.rows.push_back(uint8_t(i * 7));
    const Bytes png = fixtures::BuildPng(picture);
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(png.data(), png.size(), false, &rgba, &w, &h));
    EXPECT_EQ(rgba, picture.rows);
}

TEST(PngDecodeTest, DamagedDataFailsWithoutReadingOutside) {
    Bytes rgba(16 * 16 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i);
    const Bytes good = fixtures::RgbaPng(16, 16, rgba);

    Bytes bad_idat_crc = good;
    // FindChunk gives the offset of the chunk's length field; length and type take 8 bytes, so +9
    // is the second data byte.
    bad_idat_crc[fixtures::FindChunk(good, "IDAT") + 9] ^= 0xFF; // data byte changed, CRC left
    Bytes bad_ihdr_crc = good;
    // The header chunk has 13 data bytes, so this flips a bit in the first byte of its CRC.
    bad_ihdr_crc[fixtures::FindChunk(good, "IHDR") + 8 + 13] ^= 0x01;
    Bytes no_signature = good;
    no_signature[1] = 'Q';

    struct Case {
        const char* name;
        Bytes data;
    };
    // The two cap cases are separate limits: 20000 x 1 has few pixels but a long side, while 10000
    // x 10000 has shorter sides but 100 million pixels.
    std::vector<Case> cases = {
        {"bad IDAT CRC", bad_idat_crc},
        {"bad IHDR CRC", bad_ihdr_crc},
        {"wider than the side cap", fixtures::WithPngSize(good, 20000, 1)},
        {"more pixels than the cap", fixtures::WithPngSize(good, 10000, 10000)},
        {"zero width", fixtures::WithPngSize(good, 0, 16)},
        {"header says larger than the data", fixtures::WithPngSize(good, 64, 64)},
        {"not a PNG", no_signature},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"empty", {}},
    };
    // The signature and header chunk end at byte 33, so the first cut is inside the header and the
    // second right behind it. The closing chunk takes 12 bytes: cutting 13 also removes the last
    // byte before it, and cutting 1 leaves only its CRC incomplete, which must still fail.
    for (size_t cut : {size_t(20), size_t(33), size_t(60), good.size() - 13, good.size() - 1})
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + long(cut))});

    for (const Case& c : cases) {
        // The outputs start with other values, so the checks show that a failure clears the pixels
        // and sets both sides to -1.
        std::vector<uint8_t> pixels = {1, 2, 3};
        int32_t w = 0, h = 0;
        EXPECT_FALSE(ReadPNG(c.data.data(), c.data.size(), false, &pixels, &w, &h)) << c.name;
        EXPECT_EQ(w, -1) << c.name;
        EXPECT_EQ(h, -1) << c.name;
        EXPECT_TRUE(pixels.empty()) << c.name;
    }
}

TEST(PngDecodeTest, FailureMessagesName) {
    const Bytes not_png = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    // The capture has to exist before the read whose messages it collects. A wrong signature
    // prints its own line ahead of the general one.
    test_support::ConsoleCapture console;
    ReadPNG(not_png.data(), not_png.size(), false, &rgba, &w, &h);
    EXPECT_EQ(console.Text(), "Not a PNG\nReadPNG :: a PNG error occured\n");

    test_support::ConsoleCapture second;
    const Bytes png = fixtures::RgbaPng(4, 4, Bytes(64, 9));
    // 40 bytes hold the signature, the whole header chunk and 7 bytes more, so the signature
    // passes and only the general message appears.
    ReadPNG(png.data(), 40, false, &rgba, &w, &h);
    EXPECT_EQ(second.Text(), "ReadPNG :: a PNG error occured\n");
}

TEST(PngDecodeTest, SizeComesFromTheHeaderAlone) {
    const Bytes png = fixtures::RgbaPng(100, 60, Bytes(100 * 60 * 4, 0));
    int32_t w = 0, h = 0;
    // The pixel data is cut off: only the chunks before it are read.
    EXPECT_TRUE(ReadPNG_GetSize(png.data(), fixtures::FindChunk(png, "IDAT") + 8, &w, &h));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 60);
    // 20 bytes end right after the width field, before the height. The width still holds 100 from
    // the call above, so -1 proves that the failure resets it.
    EXPECT_FALSE(ReadPNG_GetSize(png.data(), 20, &w, &h));
    EXPECT_EQ(w, -1);
}

// The global scale outlives a single test. Resetting it in TearDown, which also runs after a
// failed assertion, keeps later reads that apply it at full size.
class GlobalScaleTest : public ::testing::Test {
  protected:
    void TearDown() override { Image_SetGlobalScale(1); }
};

TEST_F(GlobalScaleTest, HalvesWhileTheScaleAndBothSidesAllow) {
    struct Case {
        int32_t scale;
        bool apply;
        uint32_t width, height;
        int32_t expected_width, expected_height;
    };
    // Scale 4 halves twice, 100 x 60 to 50 x 30 to 25 x 15, and scale 3 halves once. A side of 1
    // stops the halving: 3 x 1 stays as it is at scale 8, and 5 x 4 goes to 2 x 2 and then 1 x 1
    // although scale 16 would allow more.
    const Case cases[] = {
        {4, true, 100, 60, 25, 15}, {1, true, 100, 60, 100, 60}, {4, false, 100, 60, 100, 60},
        {3, true, 100, 60, 50, 30}, {8, true, 3, 1, 3, 1},       {16, true, 5, 4, 1, 1},
    };
    for (const Case& c : cases) {
        Image_SetGlobalScale(c.scale);
        const Bytes png = fixtures::RgbaPng(c.width, c.height, Bytes(size_t(c.width) * c.height * 4, 200));
        std::vector<uint8_t> rgba;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(ReadPNG(png.data(), png.size(), c.apply, &rgba, &w, &h));
        EXPECT_EQ(w, c.expected_width) << c.scale << " " << c.width << "x" << c.height;
        EXPECT_EQ(h, c.expected_height) << c.scale << " " << c.width << "x" << c.height;
        EXPECT_EQ(rgba.size(), size_t(w) * size_t(h) * 4);
    }
}

TEST(PngHalveTest, AveragesTwoByTwoBlocksRoundingDown) {
    // 2 x 2 with red 0, 1, 2, 3: mean 1.5 rounds down to 1.
    std::vector<uint8_t> px = {0, 10, 0, 255, 1, 10, 0, 255, 2, 10, 0, 255, 3, 11, 0, 254};
    // The result is written over the input from its start. Each channel is averaged alone: green
    // sums to 41 and gives 10, alpha sums to 1019 and gives 254.
    ReadPNG_Halve(px.data(), 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{1, 10, 0, 254}));

    // Width 5 to 2 reads columns 0-1 and 2-3.
    std::vector<uint8_t> row(5 * 2 * 4, 0);
    // Red is 0, 40, 80, 120, 160 across both rows. The pairs average to 20 and 100, the odd last
    // column is dropped, and the second result sits directly after the first at byte 4.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            row[size_t(y * 5 + x) * 4] = uint8_t(x * 40);
    ReadPNG_Halve(row.data(), 5, 2);
    EXPECT_EQ(row[0], 20);
    EXPECT_EQ(row[4], 100);
}

} // namespace
