// Text drawing through the real engine wiring: a data file with a block font
// run by the harness, drawn with the draw_text builtins. Checked against
// goldens and at the pixels the layout rules fix (alignment offsets, the
// glyph quad's place, the fallback glyph, line separation).
#include "engine/gfx/base/draw_state.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/text/fonts/font.h"
#include "engine/text/layout/text_draw.h"
#include "tests/fonts/support/text_game.h"
#include "tests/support/golden_image.h"

namespace {

using namespace text_test;

constexpr uint32_t kTextGrey = Rgb(40, 40, 40);
constexpr uint32_t kTextWhite = Rgb(255, 255, 255);

datapack::GameDescription BlockGame() {
    datapack::GameDescription game = MinimalGame();
    game.fonts.push_back(BlockFont());
    return game;
}

class TextDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_game = std::make_unique<TextGame>(BlockGame(), 96, 64, "draw");
        ASSERT_TRUE(m_game->Started());
        ASSERT_TRUE(Font_Exists(0));
        Call("draw_set_font", {Num(0)});
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_SetAlpha(1.0f);
    }
    void TearDown() override { m_game.reset(); }

    std::vector<uint8_t> Draw(const std::function<void()>& draw) { return m_game->Draw(kTextGrey, draw); }
    uint32_t At(const std::vector<uint8_t>& s, int32_t x, int32_t y) {
        return PixelAt(s, m_game->Width(), x, y);
    }

    std::unique_ptr<TextGame> m_game;
};

TEST_F(TextDrawTest, AlignmentsAndLines) {
    const std::vector<uint8_t> s = Draw([] {
        Call("draw_text", {Num(10), Num(20), Str("AB")});
        Call("draw_set_halign", {Num(1)});
        Call("draw_text", {Num(48), Num(2), Str("AAA")}); // width 21: moved left by 10
        Call("draw_set_halign", {Num(2)});
        Call("draw_text", {Num(94), Num(2), Str("BC")});
        Call("draw_set_halign", {Num(0)});
        Call("draw_set_valign", {Num(2)});
        Call("draw_text_ext", {Num(2), Num(62), Str("D\nC\r\nB"), Num(9), Num(-1)}); // 3 lines, 9 apart
        Call("draw_set_valign", {Num(1)});
        Call("draw_text", {Num(60), Num(44), Str("A\n\nA")}); // the empty line still moves down
        Call("draw_set_valign", {Num(0)});
        Call("draw_text", {Num(30), Num(40), Str("AZ")}); // Z is missing: the fallback cross
    });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/text_alignment.png", s.data(), 96, 64));
    // The first glyph's image starts at (x + offset, y): its quad reaches one
    // pixel further, over a transparent border.
    EXPECT_EQ(At(s, 10, 20), kTextWhite);
    EXPECT_EQ(At(s, 9, 20), kTextGrey);
    EXPECT_EQ(At(s, 10, 19), kTextGrey);
    EXPECT_EQ(At(s, 48 - 10, 2), kTextWhite);
    EXPECT_EQ(At(s, 48 - 11, 2), kTextGrey);
    EXPECT_EQ(At(s, 94 - 14, 2), kTextWhite);       // "BC" is 14 wide
    EXPECT_EQ(At(s, 2, 62 - 27), kTextWhite);       // bottom: up by 3 x 9
    EXPECT_EQ(At(s, 60, 44 - 12), kTextWhite);      // middle: up by (3 x 8) / 2
    EXPECT_EQ(At(s, 60, 44 - 12 + 16), kTextWhite); // third line, two line heights down
    EXPECT_EQ(At(s, 60, 44 - 12 + 8), kTextGrey);   // the empty line
}

TEST_F(TextDrawTest, GradientsAndTransforms) {
    const std::vector<uint8_t> s = Draw([] {
        Call("draw_text_colour", {Num(4), Num(4), Str("AAAA"), Num(0x0000FF), Num(0xFF0000), Num(0xFF0000),
                                  Num(0x0000FF), Num(1)});
        Call("draw_text_ext_colour", {Num(4), Num(16), Str("AA AA"), Num(-1), Num(20), Num(0x00FF00),
                                      Num(0x00FF00), Num(0xFFFFFF), Num(0xFFFFFF), Num(0.5)});
        Call("draw_text_transformed", {Num(40), Num(4), Str("AB"), Num(2), Num(2), Num(0)});
        Call("draw_text_transformed", {Num(80), Num(60), Str("AB"), Num(1), Num(1), Num(90)});
        Call("draw_text_transformed_colour",
             {Num(40), Num(40), Str("DA"), Num(2), Num(1), Num(0), Num(0xFFFF00), Num(0x00FFFF),
              Num(0x00FFFF), Num(0xFFFF00), Num(1)});
    });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/text_gradients_transforms.png", s.data(), 96, 64));
    // The gradient runs from the first colour (red) to the second (blue).
    EXPECT_GT(At(s, 5, 6) & 0xFF, 200u);
    EXPECT_LT(At(s, 5, 6) >> 16 & 0xFF, 60u);
    EXPECT_GT(At(s, 30, 6) >> 16 & 0xFF, 200u);
    EXPECT_LT(At(s, 30, 6) & 0xFF, 60u);
    EXPECT_EQ(At(s, 40 + 2 * 7, 4 + 15), kTextWhite); // doubled: "B" starts 14 further, 16 high
}

TEST_F(TextDrawTest, ADeletedFontDrawsInTheDefaultFont) {
    Call("draw_set_font", {Num(0)});
    ASSERT_TRUE(Font_Delete(0));
    const std::vector<uint8_t> s = Draw([] { GR_Text_Draw(2, 2, "Hi!", -1, -1); });
    EXPECT_EQ(GR_Text_GetFont(), 0);
    CFontZR* in_use = GR_Text_FontInUse();
    ASSERT_NE(in_use, nullptr);
    EXPECT_EQ(in_use->display_name, "Roboto Mono"); // the built-in font of version-2 data
    EXPECT_EQ(GR_Text_Width("Hi!", -1, -1), 27);
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/default_font.png", s.data(), 96, 64));
}

TEST_F(TextDrawTest, MeasuringFollowsTheLineRules) {
    struct Case {
        const char* text;
        double width, height;
    };
    const Case cases[] = {
        {"", 0, 0},         {"A", 7, 8},         {"AB C", 28, 8}, {"\n", 0, 8},
        {"A\nAAA", 21, 16}, {"A\r\n\nB", 7, 16}, {"AA\n", 14, 8}, {"AZ", 14, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallNumber("string_width", {Str(c.text)}), c.width) << c.text;
        EXPECT_EQ(CallNumber("string_height", {Str(c.text)}), c.height) << c.text;
    }
    // Separation 20 and line height 8: three lines are 48 high.
    EXPECT_EQ(CallNumber("string_height_ext", {Str("A\nB\nC"), Num(20), Num(-1)}), 48);
    EXPECT_EQ(CallNumber("string_width_ext", {Str("AAA AA"), Num(-1), Num(21)}), 21);
    EXPECT_EQ(CallNumber("string_height_ext", {Str("AAA AA"), Num(-1), Num(21)}), 16);
    EXPECT_EQ(CallNumber("string_width", {Num(12)}), 14); // numbers in their text form
}

TEST_F(TextDrawTest, StateBuiltins) {
    Call("draw_set_halign", {Num(7)});
    EXPECT_EQ(CallNumber("draw_get_halign", {}), 0);
    Call("draw_set_valign", {Num(2)});
    EXPECT_EQ(CallNumber("draw_get_valign", {}), 2);
    Call("draw_set_font", {Num(5)});
    EXPECT_EQ(CallNumber("draw_get_font", {}), -1);
    Call("draw_set_font", {Num(0)});
    EXPECT_EQ(CallNumber("draw_get_font", {}), 0);
}

} // namespace
