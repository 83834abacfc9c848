// GIF and JPEG decoding: first frame only, transparency, frame offsets,
// colour maps and component counts; damaged files fail cleanly and never end
// the process.
#include <gtest/gtest.h>

#include "engine/sprites/images/image_decode.h"
#include "tests/sprites/support/image_fixtures.h"

using fixtures::Bytes;
using fixtures::GifFrame;

namespace {

// Pixels are stored row by row with four bytes each and alpha last, so pixel (1, 1) of a picture 3
// wide is pixel 4 and its alpha is byte 19. There is no bounds check, so callers assert the
// picture's size first.
uint8_t Alpha(const DecodedImage& image, int x, int y) {
    return image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3];
}

// Eight entries of three bytes: 0 black, 1 red, 2 green, 3 blue, then four colours told apart by
// their values, such as index 5 = (50, 60, 70). The length matters as well: DamagedDataFails
// counts these 24 bytes to find the image descriptor.
const Bytes kMap = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 50, 60, 70, 1, 2, 3, 4, 5, 6};

TEST(GifDecodeTest, FirstFrameOnlyWithItsTransparentIndex) {
    // The last field is the transparent index, with -1 for none. The second frame is solid red
    // without transparency, so if it were drawn over the first, the see-through pixels would turn
    // opaque.
    GifFrame first{0, 0, 3, 2, false, {5, 1, 5, 2, 5, 0}, {}, 5};
    GifFrame second{0, 0, 3, 2, false, {1, 1, 1, 1, 1, 1}, {}, -1};
    const Bytes gif = fixtures::BuildGif(3, 2, kMap, {first, second});
    DecodedImage image;
    ASSERT_TRUE(ReadGIF(gif.data(), gif.size(), &image));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    // The indices 5, 1, 5, 2, 5, 0 with 5 transparent give this alternating pattern.
    const int expected_alpha[] = {0, 255, 0, 255, 0, 255};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Alpha(image, i % 3, i / 3), expected_alpha[i]) << i;
    // Index 1 is red, 2 green, 0 black.
    EXPECT_EQ(std::vector<uint8_t>(image.rgba.begin() + 4, image.rgba.begin() + 8),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    // Pixel 5 uses index 0: black but opaque, which keeps a black entry distinct from an empty
    // pixel.
    EXPECT_EQ(std::vector<uint8_t>(image.rgba.begin() + 20, image.rgba.begin() + 24),
              (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST(GifDecodeTest, FrameIsPlacedAtItsOffsetWithItsLocalMap) {
    // A 2 x 2 frame at (2, 1) of a 4 x 4 screen; its own map wins over the
    // global one; the rest of the screen stays empty.
    GifFrame frame{2, 1, 2, 2, false, {0, 1, 1, 0}, {10, 20, 30, 40, 50, 60}, -1};
    // The global map also has entries 0 and 1 (black and red), so a decoder that ignored the local
    // map would still give a picture, only with the wrong colours.
    const Bytes gif = fixtures::BuildGif(4, 4, kMap, {frame});
    DecodedImage image;
    ASSERT_TRUE(ReadGIF(gif.data(), gif.size(), &image));
    ASSERT_EQ(image.width, 4);
    // The row length of 4 is fixed here, which is why the width is asserted just before.
    const auto pixel = [&](int x, int y) {
        const size_t at = (size_t(y) * 4 + size_t(x)) * 4;
        return std::vector<uint8_t>(image.rgba.begin() + long(at), image.rgba.begin() + long(at + 4));
    };
    EXPECT_EQ(pixel(2, 1), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ(pixel(3, 1), (std::vector<uint8_t>{40, 50, 60, 255}));
    EXPECT_EQ(pixel(2, 2), (std::vector<uint8_t>{40, 50, 60, 255}));
    EXPECT_EQ(pixel(0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(1, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Ten rows are enough to use all four GIF interlace passes: rows 0 and 8, then 4, then 2 and 6,
// then the odd rows. The indices are listed from top to bottom, and the picture must come back in
// that order.
TEST(GifDecodeTest, InterlacedFrameComesOutInRowOrder) {
    GifFrame frame{0, 0, 1, 10, true, {}, {}, -1};
    for (int y = 0; y < 10; ++y)
        frame.indices.push_back(uint8_t(y % 8));
    const Bytes gif = fixtures::BuildGif(1, 10, kMap, {frame});
    DecodedImage image;
    ASSERT_TRUE(ReadGIF(gif.data(), gif.size(), &image));
    // Only red is compared. Row 1 uses index 1 and expects 255; if the rows stayed in pass order,
    // row 8 with index 0 would land there and give 0.
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(image.rgba[size_t(y) * 4], kMap[size_t(y % 8) * 3]) << y;
}

TEST(GifDecodeTest, DamagedDataFails) {
    GifFrame frame{0, 0, 8, 8, false, Bytes(64, 3), {}, -1};
    const Bytes good = fixtures::BuildGif(8, 8, kMap, {frame});
    Bytes huge = good;
    huge[6] = 0xFF; // screen width 65535
    huge[7] = 0xFF;
    Bytes frame_too_big = good;
    // The image descriptor follows the 13-byte screen and the 8-entry map.
    const size_t descriptor = 13 + 24;
    // Confirms that the computed offset 37 really holds the image separator before the bytes
    // behind it are patched. Offsets 5 to 8 from it are the frame's width and height, each two
    // bytes with the low byte first.
    ASSERT_EQ(frame_too_big[descriptor], 0x2C);
    frame_too_big[descriptor + 5] = 0xFF;
    frame_too_big[descriptor + 6] = 0xFF;
    frame_too_big[descriptor + 7] = 0xFF;
    frame_too_big[descriptor + 8] = 0xFF;

    struct Case {
        const char* name;
        Bytes data;
    };
    std::vector<Case> cases = {{"huge screen", huge},
                               {"huge frame", frame_too_big},
                               {"empty", {}},
                               {"no image", Bytes(good.begin(), good.begin() + long(descriptor))}};
    // The cuts fall inside the signature, inside the 13-byte screen block, inside the image
    // descriptor and shortly before the end of the file.
    for (size_t cut : {size_t(4), size_t(12), descriptor + 4, good.size() - 6})
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + long(cut))});
    for (const Case& c : cases) {
        DecodedImage image;
        EXPECT_FALSE(ReadGIF(c.data.data(), c.data.size(), &image)) << c.name;
        // A failed read must leave no partly decoded pixels behind.
        EXPECT_TRUE(image.rgba.empty()) << c.name;
    }
}

TEST(JpegDecodeTest, GreyAndColourComeOutOpaque) {
    // 128 samples doubled run from 0 to 254, so the ramp covers nearly the whole range without
    // wrapping.
    Bytes grey(16 * 8);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 2);
    const Bytes grey_jpeg = fixtures::BuildJpeg(16, 8, 1, grey);
    DecodedImage image;
    ASSERT_TRUE(ReadJPEG(grey_jpeg.data(), grey_jpeg.size(), &image));
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 8);
    for (size_t i = 0; i < grey.size(); ++i) {
        const uint8_t* px = &image.rgba[i * 4];
        EXPECT_EQ(px[0], px[1]);
        EXPECT_EQ(px[1], px[2]);
        // JPEG is lossy, so samples are compared with a tolerance. Alpha is exact because the
        // format stores none and the decoder fills it in.
        EXPECT_NEAR(px[0], grey[i], 3) << i;
        EXPECT_EQ(px[3], 255);
    }

    const Bytes rgb(8 * 8 * 3, 0);
    Bytes red = rgb;
    for (size_t i = 0; i < red.size(); i += 3)
        red[i] = 250;
    const Bytes rgb_jpeg = fixtures::BuildJpeg(8, 8, 3, red);
    // The same image object still holds the 16 x 8 grey picture, so this read also has to replace
    // earlier contents.
    ASSERT_TRUE(ReadJPEG(rgb_jpeg.data(), rgb_jpeg.size(), &image));
    EXPECT_NEAR(image.rgba[0], 250, 4);
    EXPECT_NEAR(image.rgba[1], 0, 4);
    EXPECT_EQ(image.rgba[3], 255);
}

TEST(JpegDecodeTest, DamagedDataFailsOrStopsInsideTheBlock) {
    Bytes pixels(64 * 64 * 3);
    // The product wraps at 256, which gives a busy picture with plenty of scan data to cut and
    // scramble.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13);
    const Bytes good = fixtures::BuildJpeg(64, 64, 3, pixels);
    // Start of frame: FF C0, length, precision, then height and width.
    size_t sof = 0;
    // The search starts after the two-byte start marker and keeps the last match. Scan data cannot
    // give a false one, since an FF data byte there is followed by a stuffed 00.
    for (size_t i = 2; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xC0) sof = i;
    ASSERT_NE(sof, 0u);
    Bytes huge = good;
    // Offsets 5 and 6 are the height, 7 and 8 the width, so the header now claims 65535 x 65535.
    huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = 0xFF;
    Bytes garbage = good;
    // Starting at the frame header, this damages later headers as well as the scan data.
    for (size_t i = sof; i < garbage.size(); i += 7)
        garbage[i] = 0xFF;

    DecodedImage image;
    EXPECT_FALSE(ReadJPEG(huge.data(), huge.size(), &image));
    EXPECT_TRUE(image.rgba.empty());
    EXPECT_FALSE(ReadJPEG(good.data(), 3, &image));
    EXPECT_FALSE(ReadJPEG(good.data(), sof, &image)); // header without a frame
    // Cut inside the scan or scrambled: either a clean failure or a picture
    // of the stated size; the process goes on either way.
    for (size_t cut : {sof + 40, good.size() / 2, good.size() - 2}) {
        // The result itself is left open, because a decoder may fill in missing scan data; only
        // the buffer size of a successful read is fixed.
        if (ReadJPEG(good.data(), cut, &image)) {
            EXPECT_EQ(image.rgba.size(), 64u * 64u * 4u) << cut;
        }
    }
    if (ReadJPEG(garbage.data(), garbage.size(), &image)) {
        EXPECT_EQ(image.rgba.size(), 64u * 64u * 4u);
    }
}

TEST(ImageDecodeTest, SignatureChoosesTheDecoderAndPngIsTheLastResort) {
    const Bytes gif = fixtures::BuildGif(1, 1, kMap, {GifFrame{0, 0, 1, 1, false, {5}, {}, -1}});
    const Bytes png = fixtures::RgbaPng(1, 1, {7, 8, 9, 10});
    const Bytes jpeg = fixtures::BuildJpeg(1, 1, 1, {128});
    DecodedImage image;
    ASSERT_TRUE(Image_Decode(gif.data(), gif.size(), &image));
    // The single pixel uses index 5 of the map, so the exact colour shows that the GIF decoder
    // ran.
    EXPECT_EQ(image.rgba, (Bytes{50, 60, 70, 255}));
    ASSERT_TRUE(Image_Decode(png.data(), png.size(), &image));
    EXPECT_EQ(image.rgba, (Bytes{7, 8, 9, 10}));
    ASSERT_TRUE(Image_Decode(jpeg.data(), jpeg.size(), &image));
    EXPECT_EQ(image.width, 1);
    // This starts like a GIF signature but is neither a whole one nor any other picture, so
    // decoding has to end in failure.
    const Bytes nothing = {'G', 'I', 'F', '8', 0};
    EXPECT_FALSE(Image_Decode(nothing.data(), nothing.size(), &image));
}

} // namespace
