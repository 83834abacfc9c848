// Sprite fonts through the real engine wiring: font_add_sprite and its _ext
// form make fonts from a sprite of the data file; proportional glyphs are as
// wide as their frames' images, a map without a space gets the widest
// advance for it, and the text draws through the sprite drawer.
#include "engine/runner/resources/resource_lists.h"
#include "engine/text/fonts/font.h"
#include "engine/text/layout/text_draw.h"
#include "tests/fonts/support/text_game.h"
#include "tests/support/golden_image.h"

namespace {

using namespace text_test;

// Three 6 x 8 frames: a 2-wide bar at x 1, a 4-wide block at x 0 and a
// full-width frame with a hole; red, green and blue.
datapack::Sprite GlyphSprite() {
    datapack::Sprite s;
    s.name = "sprGlyphs";
    s.width = 6;
    s.height = 8;
    auto frame = [&](int32_t x, int32_t w, uint8_t r, uint8_t g, uint8_t b) {
        datapack::Picture p;
        p.width = 6;
        p.height = 8;
        p.rgba.assign(6 * 8 * 4, 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t i = x; i < x + w; ++i) {
                if (w == 6 && y > 2 && y < 5 && i > 1 && i < 4) continue;
                uint8_t* px = &p.rgba[size_t(y * 6 + i) * 4];
                px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
            }
        s.frames.push_back(p);
    };
    frame(1, 2, 255, 0, 0);
    frame(0, 4, 0, 255, 0);
    frame(0, 6, 0, 0, 255);
    return s;
}

class SpriteFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        datapack::GameDescription game = MinimalGame();
        game.sprites.push_back(GlyphSprite());
        m_game = std::make_unique<TextGame>(game, 64, 32, "spritefont");
        ASSERT_TRUE(m_game->Started());
    }
    void TearDown() override { m_game.reset(); }

    std::unique_ptr<TextGame> m_game;
};

TEST_F(SpriteFontTest, ProportionalAndMonospacedFontsMeasureAndDraw) {
    const int32_t mono = int32_t(CallNumber("font_add_sprite", {Num(0), Num('a'), Num(0), Num(0)}));
    const int32_t prop_font = int32_t(CallNumber("font_add_sprite", {Num(0), Num('a'), Num(1), Num(1)}));
    ASSERT_TRUE(Font_Exists(prop_font));
    ASSERT_TRUE(Font_Exists(mono));

    CFontZR* f = Font_Data(prop_font);
    EXPECT_EQ(f->sprite, 0);
    EXPECT_EQ(f->glyph_count, 4); // a, b, c and the added space
    EXPECT_EQ(f->first, ' ');
    EXPECT_EQ(f->line_height, 8);
    EXPECT_EQ(f->GetGlyphShift('a'), 3); // 2 wide + separation 1
    EXPECT_EQ(f->GetGlyphShift('b'), 5);
    EXPECT_EQ(f->GetGlyphShift('c'), 7);
    EXPECT_EQ(f->GetGlyphShift(' '), 7); // the widest glyph's advance
    EXPECT_EQ(f->FindGlyph('a')->offset, -1);

    Call("draw_set_font", {Num(prop_font)});
    EXPECT_EQ(CallNumber("string_width", {Str("abc a")}), 3 + 5 + 7 + 7 + 3);
    EXPECT_EQ(CallNumber("string_height", {Str("a\nb")}), 16);
    Call("draw_set_font", {Num(mono)});
    EXPECT_EQ(CallNumber("string_width", {Str("abc")}), 18);

    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    const std::vector<uint8_t> s = m_game->Draw(Rgb(40, 40, 40), [&] {
        Call("draw_set_font", {Num(prop_font)});
        Call("draw_text", {Num(2), Num(2), Str("abc ca")});
        Call("draw_set_font", {Num(mono)});
        Call("draw_text", {Num(2), Num(12), Str("abc")});
        Call("draw_text_transformed", {Num(30), Num(12), Str("ab"), Num(2), Num(1), Num(0)});
        Call("draw_text_colour", {Num(2), Num(22), Str("cc"), Num(0xFFFFFF), Num(0xFFFFFF), Num(0x000000),
                                  Num(0x000000), Num(1)});
    });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/sprite_font.png", s.data(), 64, 32));
    EXPECT_EQ(PixelAt(s, 64, 2, 2), Rgb(255, 0, 0));  // the bar's image starts at the pen
    EXPECT_EQ(PixelAt(s, 64, 5, 2), Rgb(0, 255, 0));  // "b" one advance (3) later
    EXPECT_EQ(PixelAt(s, 64, 3, 12), Rgb(255, 0, 0)); // monospaced: the frame as it is
}

TEST_F(SpriteFontTest, ACharacterMapLongerThanTheFramesKeepsTheFirstOnes) {
    const int32_t font = int32_t(CallNumber("font_add_sprite_ext", {Num(0), Str("x yzw"), Num(1), Num(0)}));
    ASSERT_TRUE(Font_Exists(font));
    CFontZR* f = Font_Data(font);
    EXPECT_EQ(f->glyph_count, 3); // x, space, y: the map has its own space
    EXPECT_NE(f->FindGlyph('y'), nullptr);
    EXPECT_EQ(f->FindGlyph('z'), nullptr);
    EXPECT_EQ(f->GetGlyphShift(' '), 4); // frame 1's own width
}

} // namespace
