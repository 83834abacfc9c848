// The manifest's font statement: a font file rasterised by the data-file
// tool becomes a FONT record that the engine loads and draws; bad
// statements are refused with their line.
#include "engine/runner/resources/resource_lists.h"
#include "engine/text/fonts/font.h"
#include "engine/text/layout/text_draw.h"
#include "tests/fonts/support/text_game.h"
#include "tests/support/golden_image.h"
#include "tools/datapack/manifest.h"

namespace {

using namespace text_test;

// The first test follows one font from manifest text to pixels: the parser fills a game
// description, whose glyph records are checked, then TextGame writes that description to a data
// file and starts the engine on it, so measured widths can be compared with the parsed advances
// and the drawing with a golden image. The second test stops at the parser. Both hand it the
// source tree's root, as the statements name their files relative to it.
const std::string kFolder = std::string(ZR_SOURCE_DIR) + "/";

TEST(FontStatementTest, ARasterisedFontLoadsAndDraws) {
    datapack::GameDescription game = MinimalGame();
    std::string error;
    ASSERT_TRUE(
        datapack::Manifest_Parse("font fntDigits file content/fonts/DejaVuSansMono.ttf size 10.5 first 48 "
                                 "last 57\n",
                                 "m.txt", &game, &error, kFolder))
        << error;
    ASSERT_EQ(game.fonts.size(), 1u);
    const datapack::Font& f = game.fonts[0];
    EXPECT_EQ(f.display_name, "DejaVu Sans Mono");
    // Exact float comparison works here because 10.5 has an exact binary form.
    EXPECT_EQ(f.size, 10.5f);
    // Codes 48 to 57 give ten glyphs, plus the fallback makes 11. A mismatch ends the test before
    // back() and glyphs[0] are read.
    ASSERT_EQ(f.glyphs.size(), 11u); // the digits and the fallback glyph
    EXPECT_EQ(f.glyphs.back().code, 0x25AF);

    TextGame run(game, 64, 24, "statement");
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(Font_Exists(0));
    EXPECT_EQ(Font_Data(0)->size, 10.5f);
    Call("draw_set_font", {Num(0)});
    // The font is monospaced, so one glyph's advance serves for every character measured below.
    const double advance = f.glyphs[0].shift;
    EXPECT_EQ(CallNumber("string_width", {Str("2026")}), 4 * advance);
    EXPECT_EQ(CallNumber("string_width", {Str("x")}), advance); // missing: the fallback glyph
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    // The colon is code 58, one past the last code 57, so the golden image also covers drawing the
    // fallback glyph.
    const std::vector<uint8_t> s = run.Draw(Rgb(0, 60, 0), [] { GR_Text_Draw(2, 2, "12:30", -1, -1); });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/datapack_font.png", s.data(), 64, 24));
}

TEST(FontStatementTest, BadStatementsAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"font fntA file content/fonts/DejaVuSansMono.ttf\n", "is given as"},
        {"font fntA file content/fonts/DejaVuSansMono.ttf size zero\n", "is not a size"},
        {"font fntA file content/fonts/DejaVuSansMono.ttf size 12 wide\n", "unknown font option \"wide\""},
        {"font fntA file content/fonts/DejaVuSansMono.ttf size 12 first 90 last 80\n", "last character"},
        {"font fntA file content/fonts/none.ttf size 12\n", "cannot read content/fonts/none.ttf"},
        {"font fntA file content/fonts/DejaVuSansMono.LICENSE size 12\n", "not a font file"},
        {"font fntA file content/fonts/DejaVuSansMono.ttf size 8 last 40\n"
         "font fntA file content/fonts/DejaVuSansMono.ttf size 8 last 40\n",
         "m.txt:2: font named twice"},
    };
    for (const auto& [text, message] : cases) {
        // A fresh description for each case keeps fntA from an earlier case from triggering the
        // duplicate-name refusal.
        datapack::GameDescription game;
        std::string error;
        EXPECT_FALSE(datapack::Manifest_Parse(text, "m.txt", &game, &error, kFolder)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    }
}

} // namespace
