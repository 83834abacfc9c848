// Fonts from font files through the real engine wiring: font_add reads the
// file from the game's bundle folder, FreeType gives every character a glyph
// record, glyphs are rasterised into the cache page when first looked up,
// a missing character draws the fallback glyph, and a cache smaller than
// the characters of one frame still draws every glyph right.
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/text/fonts/font.h"
#include "engine/text/fonts/glyph_cache.h"
#include "engine/text/layout/text_draw.h"
#include "tests/fonts/support/text_game.h"
#include "tests/support/golden_image.h"

namespace {

using namespace text_test;

constexpr uint32_t kFontGrey = Rgb(40, 40, 40);

class FontFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_game = std::make_unique<TextGame>(MinimalGame(), 96, 48, "file");
        ASSERT_TRUE(m_game->Started());
        fs::copy_file(fs::path(ZR_SOURCE_DIR) / "content/fonts/DejaVuSansMono.ttf",
                      m_game->Folder() / "mono.ttf");
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_SetAlpha(1.0f);
    }
    void TearDown() override {
        g_FontDynamicTextureSize = 1024;
        g_FontAddAntialias = true;
        m_game.reset();
    }

    static int32_t Add(const char* file, double size, double first = 32, double last = 127) {
        return int32_t(CallNumber("font_add", {Str(file), Num(size), Num(0), Num(0), Num(first), Num(last)}));
    }

    std::unique_ptr<TextGame> m_game;
};

TEST_F(FontFileTest, AFontFileLoadsMeasuresAndRasterisesOnDemand) {
    const int32_t font = Add("mono.ttf", 12);
    ASSERT_GE(font, 0);
    ASSERT_TRUE(Font_Exists(font));
    CFontZR* f = Font_Data(font);
    EXPECT_EQ(f->display_name, "mono.ttf");
    EXPECT_GT(f->glyph_count, 200); // every character of the face below 0x10000
    EXPECT_EQ(f->first, 32);
    EXPECT_EQ(f->last, 127);
    EXPECT_EQ(f->line_height, 19); // the face's line spacing at 16 pixels
    ASSERT_NE(f->cache, nullptr);
    EXPECT_EQ(f->page_texture, f->cache->Texture());

    // Not on the page until looked up; measuring rasterises too.
    const auto glyph_of = [&](uint16_t code) {
        for (FontGlyph* g : f->glyphs)
            if (g->code == code) return g;
        return static_cast<FontGlyph*>(nullptr);
    };
    ASSERT_NE(glyph_of('W'), nullptr);
    EXPECT_EQ(glyph_of('W')->x, -1);
    Call("draw_set_font", {Num(font)});
    const int32_t advance = glyph_of('W')->shift;
    EXPECT_EQ(advance, 10);
    EXPECT_EQ(CallNumber("string_width", {Str("WW\nW")}), 2 * advance);
    EXPECT_EQ(CallNumber("string_height", {Str("WW\nW")}), 19 + 19);
    EXPECT_NE(glyph_of('W')->x, -1);
    // The space is record 0's own and never put on the page.
    EXPECT_EQ(glyph_of(' ')->x, 0);

    const std::vector<uint8_t> s = m_game->Draw(kFontGrey, [] {
        GR_Text_Draw(2, 2, "Type: 42", -1, -1);
        GR_Text_Draw(2, 20, "\xF0\x90\x90\x80?", -1, -1); // a code above 0xFFFF draws the fallback glyph
    });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/file_font.png", s.data(), 96, 48));
    EXPECT_EQ(CallNumber("string_width", {Str("\xF0\x90\x90\x80")}), advance);
}

TEST_F(FontFileTest, AMissingOrDamagedFileGivesAnEmptyFont) {
    ::testing::internal::CaptureStdout();
    const int32_t missing = Add("nothere.ttf", 12);
    std::ofstream(m_game->Folder() / "junk.ttf") << "not a font";
    const int32_t junk = Add("junk.ttf", 12);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FreeType :: unable to find font file nothere.ttf\n"), std::string::npos) << out;
    EXPECT_NE(out.find(":: Unable to open font file junk.ttf\n"), std::string::npos) << out;
    for (int32_t font : {missing, junk}) {
        ASSERT_TRUE(Font_Exists(font));
        Call("draw_set_font", {Num(font)});
        EXPECT_EQ(CallNumber("string_width", {Str("abc")}), 0);
        EXPECT_EQ(CallNumber("string_height", {Str("abc")}), 0);
    }
}

TEST_F(FontFileTest, ACacheSmallerThanAFramesCharactersStillDrawsEveryGlyph) {
    const char* text = "ABCDEFGHIJKLM\nNOPQRSTUVWXYZ";
    const int32_t roomy = Add("mono.ttf", 9);
    g_FontDynamicTextureSize = 32; // a few cells only
    const int32_t tight = Add("mono.ttf", 9);
    ASSERT_GE(tight, 0);
    const GlyphCache* cache = Font_Data(tight)->cache.get();
    ASSERT_NE(cache, nullptr);
    EXPECT_LT(cache->SlotCount(), 26);

    Call("draw_set_font", {Num(roomy)});
    const std::vector<uint8_t> expected = m_game->Draw(kFontGrey, [&] { GR_Text_Draw(1, 1, text, -1, -1); });
    Call("draw_set_font", {Num(tight)});
    const std::vector<uint8_t> drawn = m_game->Draw(kFontGrey, [&] { GR_Text_Draw(1, 1, text, -1, -1); });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/file_font_cache.png", expected.data(), 96, 48));
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/file_font_cache.png", drawn.data(), 96, 48));
}

TEST_F(FontFileTest, AntialiasingFollowsTheFontAddSwitch) {
    Call("font_add_enable_aa", {Num(0)});
    const int32_t mono = Add("mono.ttf", 12);
    Call("font_add_enable_aa", {Num(1)});
    const int32_t grey = Add("mono.ttf", 12);
    EXPECT_EQ(Font_Data(mono)->antialias, 0);
    EXPECT_EQ(Font_Data(grey)->antialias, 3);
    Call("draw_set_font", {Num(mono)});
    const std::vector<uint8_t> s = m_game->Draw(kFontGrey, [] { GR_Text_Draw(2, 2, "o", -1, -1); });
    // Without grey levels every pixel is the text colour or the background.
    for (size_t i = 0; i < s.size(); i += 4) {
        const uint32_t p = PixelAt(s, 96, int32_t(i / 4 % 96), int32_t(i / 4 / 96));
        EXPECT_TRUE(p == kFontGrey || p == Rgb(255, 255, 255)) << std::hex << p;
        if (::testing::Test::HasFailure()) break;
    }
}

} // namespace
