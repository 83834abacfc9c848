// Texture pages made by the data-file tool: trimming, shelf layout, page
// overflow, and a written file whose page entries, read back through the
// PNG decoder, give every sprite frame back pixel for pixel.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/runner/data/data_format.h"
#include "engine/sprites/images/image_decode.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tools/datapack/texture_packer.h"

namespace {

using datapack::Picture;

// A w x h picture, transparent except the box (l, t)-(r, b), whose pixels
// carry their own coordinates.
Picture Boxed(int32_t w, int32_t h, int32_t l, int32_t t, int32_t r, int32_t b, uint8_t tag) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0)};
    for (int32_t y = t; y <= b; ++y) {
        for (int32_t x = l; x <= r; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = tag, px[3] = 255;
        }
    }
    return p;
}

// The frame rebuilt from a page: the entry's page rectangle placed at its
// offsets in a cleared frame.
Picture Unpack(const std::array<uint16_t, 11>& e, const Picture& page) {
    Picture out{e[8], e[9], std::vector<uint8_t>(size_t(e[8]) * e[9] * 4, 0)};
    for (int32_t y = 0; y < e[3]; ++y)
        for (int32_t x = 0; x < e[2]; ++x)
            std::memcpy(&out.rgba[(size_t(e[5] + y) * out.width + size_t(e[4] + x)) * 4],
                        &page.rgba[(size_t(e[1] + y) * page.width + size_t(e[0] + x)) * 4], 4);
    return out;
}

TEST(TexturePackerTest, TrimsToTheOpaqueBoxAndPlacesTallestFirst) {
    const Picture small = Boxed(8, 8, 2, 3, 4, 4, 1);   // 3 x 2 after trimming
    const Picture tall = Boxed(4, 10, 0, 1, 1, 9, 2);   // 2 x 9
    const Picture empty = Boxed(5, 5, 0, 0, -1, -1, 3); // nothing opaque
    datapack::TexturePacker packer(64);
    packer.Add(small);
    packer.Add(tall);
    packer.Add(empty);
    std::string error;
    ASSERT_TRUE(packer.Pack(&error)) << error;
    ASSERT_EQ(packer.Pages().size(), 1u);
    const auto a = packer.Entry(0).fields, b = packer.Entry(1).fields, c = packer.Entry(2).fields;
    // x, y, w, h, x offset, y offset, crop w, crop h, frame w, frame h, texture
    EXPECT_EQ(b, (std::array<uint16_t, 11>{0, 0, 2, 9, 0, 1, 2, 9, 4, 10, 0}));
    EXPECT_EQ(a, (std::array<uint16_t, 11>{3, 0, 3, 2, 2, 3, 3, 2, 8, 8, 0}));
    EXPECT_EQ(c, (std::array<uint16_t, 11>{7, 0, 1, 1, 0, 0, 1, 1, 5, 5, 0}));
    EXPECT_EQ(packer.Pages()[0].width, 8);
    EXPECT_EQ(packer.Pages()[0].height, 9);
    EXPECT_EQ(Unpack(a, packer.Pages()[0]).rgba, small.rgba);
    EXPECT_EQ(Unpack(b, packer.Pages()[0]).rgba, tall.rgba);
}

// A font's blank width widens only a picture with nothing opaque (its space);
// a narrow glyph keeps its own columns.
TEST(TexturePackerTest, TheBlankWidthWidensOnlyABlankPicture) {
    struct Case {
        const char* what;
        Picture picture;
        int32_t blank_width;
        int32_t left, top, width, height;
    } cases[] = {
        {"one opaque column", Boxed(7, 9, 2, 1, 2, 6, 1), 3, 2, 1, 1, 6},
        {"two opaque columns at the right edge", Boxed(7, 9, 5, 3, 6, 6, 1), 3, 5, 3, 2, 4},
        {"blank", Boxed(7, 9, 0, 0, -1, -1, 1), 3, 0, 0, 3, 1},
        {"blank, narrower than the blank width", Boxed(2, 9, 0, 0, -1, -1, 1), 3, 0, 0, 2, 1},
        {"blank, no blank width", Boxed(7, 9, 0, 0, -1, -1, 1), 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const datapack::TrimBox box = datapack::TexturePacker_Trim(c.picture, c.blank_width);
        EXPECT_EQ((std::array<int32_t, 4>{box.left, box.top, box.width, box.height}),
                  (std::array<int32_t, 4>{c.left, c.top, c.width, c.height}))
            << c.what;
        datapack::TexturePacker packer(64);
        packer.Add(c.picture, c.blank_width);
        std::string error;
        ASSERT_TRUE(packer.Pack(&error)) << error;
        EXPECT_EQ(packer.Entry(0).fields[6], c.width) << c.what << ": the crop width";
    }
}

TEST(TexturePackerTest, OverflowStartsANewPageAndOversizeFails) {
    std::vector<Picture> pictures;
    for (int i = 0; i < 5; ++i)
        pictures.push_back(Boxed(7, 7, 0, 0, 6, 6, uint8_t(i)));
    datapack::TexturePacker packer(16); // two 7 x 7 a shelf, two shelves a page
    for (const Picture& p : pictures)
        packer.Add(p);
    std::string error;
    ASSERT_TRUE(packer.Pack(&error)) << error;
    ASSERT_EQ(packer.Pages().size(), 2u);
    EXPECT_EQ(packer.Entry(3).fields[10], 0);
    EXPECT_EQ((std::array<uint16_t, 2>{packer.Entry(3).fields[0], packer.Entry(3).fields[1]}),
              (std::array<uint16_t, 2>{8, 8}));
    EXPECT_EQ(packer.Entry(4).fields[10], 1);
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(Unpack(packer.Entry(i).fields, packer.Pages()[packer.Entry(i).fields[10]]).rgba,
                  pictures[i].rgba);

    const Picture big = Boxed(20, 3, 0, 0, 19, 2, 9);
    datapack::TexturePacker too_small(16);
    too_small.Add(big);
    EXPECT_FALSE(too_small.Pack(&error));
    EXPECT_NE(error.find("does not fit"), std::string::npos);
}

TEST(TexturePackingTest, WrittenPagesGiveTheFramesBack) {
    datapack::GameDescription game = MinimalGame();
    game.texture_pages.push_back(datapack::TexturePage{{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}});
    game.textures.push_back(datapack::Texture{0, 0, {'R', 'A', 'W', ' '}});
    datapack::Sprite hero{"sprHero", 6, 5};
    hero.frames = {Boxed(6, 5, 1, 1, 4, 3, 10), Boxed(6, 5, 0, 0, 5, 4, 11)};
    datapack::Sprite dot{"sprDot", 3, 3};
    dot.frames = {Boxed(3, 3, 1, 1, 1, 1, 12)};
    game.sprites = {hero, dot};
    const std::vector<uint8_t> file = WriteGame(game);
    ASSERT_EQ(file, WriteGame(game)) << "the same description gives the same bytes";

    DataImage image{const_cast<uint8_t*>(file.data()), file.size()};
    const uint32_t tpag = FindChunk(file, data_format::kTagTPAG);
    const uint32_t txtr = FindChunk(file, data_format::kTagTXTR);
    ASSERT_NE(tpag, 0u);
    ASSERT_EQ(image.U32(tpag), 4u); // the given entry, then three frames
    ASSERT_EQ(image.U32(txtr), 2u); // the given texture, then one page
    const uint32_t texture = image.U32(txtr + 8);
    const uint32_t data = image.U32(texture + 8); // version-2 entry: flags, extra, data
    Picture page;
    ASSERT_TRUE(
        ReadPNG(file.data() + data, file.size() - data, false, &page.rgba, &page.width, &page.height));

    const Picture* frames[] = {&hero.frames[0], &hero.frames[1], &dot.frames[0]};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t entry = image.U32(tpag + 4 + 4 * (i + 1));
        std::array<uint16_t, 11> e{};
        for (size_t f = 0; f < 11; ++f)
            e[f] = image.U16(entry + 2 * f);
        EXPECT_EQ(e[10], 1) << "the page comes after the given texture";
        EXPECT_EQ(Unpack(e, page).rgba, frames[i]->rgba) << i;
    }
}

TEST(TexturePackingTest, FramesOfTheWrongSizeAreRefused) {
    datapack::GameDescription game = MinimalGame();
    datapack::Sprite s{"sprOdd", 4, 4};
    s.frames = {Boxed(4, 3, 0, 0, 3, 2, 1)};
    game.sprites = {s};
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(datapack::Datapack_Write(game, &file, &error));
    EXPECT_NE(error.find("sprOdd"), std::string::npos) << error;
}

} // namespace
