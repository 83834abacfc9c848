// Fonts of the game data: the FONT records datapack writes load through the
// real engine wiring (sizes as integers and floats, the range word's
// charset and antialias bytes, scales, y offset, the glyph table), glyph
// lookup falls back to U+25AF, damaged records are refused, and the default
// fonts of both data versions draw.
#include <cstring>

#include "engine/runner/data/general_header.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/text/builtins/text_builtins.h"
#include "engine/text/fonts/font.h"
#include "engine/text/layout/text_draw.h"
#include "tests/fonts/support/text_game.h"
#include "tests/support/golden_image.h"

namespace {

using namespace text_test;

// Two fonts go through the writer and the loader: one as BlockFont makes it, the other with nearly
// every optional field changed from that. A value read from the wrong place or left at its default
// then shows up in the second font, while the first pins the plain case.
TEST(FontChunkTest, RecordsLoadWithTheirFields) {
    datapack::GameDescription game = MinimalGame();
    game.fonts.push_back(BlockFont("fntWhole"));
    datapack::Font fraction = BlockFont("fntFraction");
    // The half point cannot be held as an integer, so this font takes the float form of the size
    // while the first font's 8 takes the integer form.
    fraction.size = 14.5f;
    fraction.bold = true;
    fraction.charset = 2;
    fraction.antialias = 3;
    fraction.x_scale = 2.0f;
    fraction.y_scale = 1.5f;
    fraction.y_offset = 4;
    game.fonts.push_back(fraction);
    TextGame run(game, 32, 32, "chunk");
    ASSERT_TRUE(run.Started());

    ASSERT_EQ(Font_Number(), 2);
    // Indexes follow the order of the fonts in the game data, so the second one pushed is 1.
    EXPECT_EQ(Font_Find("fntFraction"), 1);
    CFontZR* whole = Font_Data(0);
    CFontZR* f = Font_Data(1);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(whole->size, 8.0f);
    EXPECT_EQ(whole->charset, 0); // a zero charset byte leaves the default
    EXPECT_EQ(whole->antialias, 0);
    EXPECT_EQ(f->size, 14.5f); // written as the float of -14.5
    EXPECT_EQ(f->display_name, "Blocks");
    EXPECT_TRUE(f->bold);
    EXPECT_EQ(f->charset, 2);
    EXPECT_EQ(f->antialias, 3);
    EXPECT_EQ(f->first, 32);
    EXPECT_EQ(f->last, 68);
    EXPECT_EQ(f->y_offset, 4);
    EXPECT_EQ(f->line_height, 8);
    // The stored line height stays unscaled at 8; the getter applies the y scale, 8 * 1.5 = 12.
    EXPECT_EQ(f->GetLineHeight(), 12);
    ASSERT_NE(f->page, nullptr);
    EXPECT_EQ(f->glyph_count, 6);

    // Lookup: present, missing (the fallback), above 0xFFFF (never matches).
    EXPECT_EQ(f->FindGlyph('B')->code, 'B');
    EXPECT_EQ(f->FindGlyph('Q')->code, 0x25AF);
    // 0x10041 cut to 16 bits would be 'A', so getting the fallback here proves the whole code is
    // compared.
    EXPECT_EQ(f->FindGlyph(0x10000 + 'A')->code, 0x25AF);
    const uint32_t text[] = {'A', 'B', 'Z', 0};
    // 'Z' lies above the range's last code, 68, yet it measures as much as the others: 3 * 7 * 2 =
    // 42.
    EXPECT_EQ(f->TextWidth(text), 3 * 14); // advance 7 at x scale 2
    EXPECT_EQ(whole->TextWidth(nullptr), 0);

    FontInfo info;
    ASSERT_TRUE(Font_Describe(1, &info));
    EXPECT_EQ(info.face_name, "Blocks");
    EXPECT_EQ(CallNumber("font_get_size", {Num(1)}), 14.5);
}

TEST(FontChunkTest, AFontWithoutTheFallbackGlyphDrawsNothingForMissingCharacters) {
    datapack::GameDescription game = MinimalGame();
    datapack::Font font = BlockFont();
    // This relies on BlockFont putting the fallback glyph last in its list.
    font.glyphs.pop_back(); // no U+25AF
    game.fonts.push_back(font);
    TextGame run(game, 32, 32, "nofallback");
    ASSERT_TRUE(run.Started());
    CFontZR* f = Font_Data(0);
    EXPECT_EQ(f->FindGlyph('Q'), nullptr);
    EXPECT_EQ(f->FindGlyph(0x25AF), nullptr);
    const uint32_t text[] = {'A', 'Q', 'A', 0};
    // The missing 'Q' adds no advance: 7 + 0 + 7 = 14.
    EXPECT_EQ(f->TextWidth(text), 14);
}

TEST(FontChunkTest, DamagedRecordsAreRefused) {
    datapack::GameDescription game = MinimalGame();
    game.fonts.push_back(BlockFont());
    std::vector<uint8_t> file = WriteGame(game);
    const uint32_t body = FindChunk(file, data_format::kTagFONT);
    ASSERT_NE(body, 0u);
    DataImage image{file.data(), file.size()};
    // The word after the chunk's count is the file offset of its first record; the damage below is
    // placed relative to it.
    const uint32_t record = image.U32(body + 4);
    // No game is started here, so the test sets the data version in the global header itself
    // before loading.
    g_GeneralHeader.data_version = data_format::kDataVersion;
    std::string error;
    // The loader returns a raw pointer that the caller must free. Loading the untouched record
    // first shows that the later refusals come from the damage alone.
    std::unique_ptr<CFontZR> good(Font_LoadFromChunk(image, record, &error));
    ASSERT_NE(good, nullptr) << error;
    EXPECT_EQ(good->glyph_count, 6);

    struct Damage {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // Each case overwrites one 32-bit word at an absolute file offset. The glyph offset of size -
    // 4 is still inside the file, but leaves four bytes for a table of six glyphs.
    const Damage cases[] = {
        {"glyph count", record + 44, 0x7FFFFFFF},
        {"glyph offset", record + 48, uint32_t(file.size() - 4)},
        {"glyph offset 0", record + 48, 0},
        {"page entry", record + 28, uint32_t(file.size() + 100)},
        {"display name", record + 4, uint32_t(file.size() + 1)},
    };
    for (const Damage& d : cases) {
        // A fresh copy for each case keeps the damage from adding up.
        std::vector<uint8_t> damaged = file;
        DataImage bad{damaged.data(), damaged.size()};
        bad.PutU32(d.at, d.value);
        // Cleared so that the "FONT" found below must come from this case's message.
        error.clear();
        std::unique_ptr<CFontZR> font(Font_LoadFromChunk(bad, record, &error));
        EXPECT_EQ(font, nullptr) << d.what;
        EXPECT_NE(error.find("FONT"), std::string::npos) << d.what;
    }
    // Here the record itself starts eight bytes before the end, too few for its own fields, which
    // reach past offset 48.
    EXPECT_EQ(Font_LoadFromChunk(image, uint32_t(file.size() - 8), &error), nullptr);
    // The header is global, so it is put back for the tests that run after this one in the same
    // process.
    g_GeneralHeader = GeneralHeader{};
}

TEST(FontChunkTest, OlderDataDrawsTheLegacyDefaultFont) {
    datapack::GameDescription game = MinimalGame();
    game.header.major_version = 1;
    TextGame run(game, 64, 40, "legacy");
    ASSERT_TRUE(run.Started());
    // Red is the low byte in these colours, so this is yellow.
    GR_Draw_SetColour(0x00FFFF);
    GR_Draw_SetAlpha(1.0f);
    // No font has been set, so this returns the default chosen for the data version.
    CFontZR* font = GR_Text_FontInUse();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->display_name, "debug");
    EXPECT_EQ(font->texel_margin, 0.5f);
    EXPECT_EQ(font->first, 32);
    EXPECT_EQ(font->last, 136);
    const std::vector<uint8_t> s = run.Draw(Rgb(0, 0, 80), [] { GR_Text_Draw(2, 2, "Old#text", -1, -1); });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/legacy_font.png", s.data(), 64, 40));
}

TEST(FontChunkTest, TheTextBuiltinsAreRegisteredWithTheirArgumentCounts) {
    TextGame run(MinimalGame(), 16, 16, "rows");
    ASSERT_TRUE(run.Started());
    // Each colour form takes five arguments more than its plain form, as in 3 and 8 or 8 and 13,
    // and is listed under both spellings.
    const std::pair<const char*, int32_t> expected[] = {
        {"draw_set_font", 1},
        {"draw_get_font", 0},
        {"draw_set_halign", 1},
        {"draw_get_halign", 0},
        {"draw_set_valign", 1},
        {"draw_get_valign", 0},
        {"draw_text", 3},
        {"draw_text_ext", 5},
        {"draw_text_colour", 8},
        {"draw_text_color", 8},
        {"draw_text_ext_colour", 10},
        {"draw_text_ext_color", 10},
        {"draw_text_transformed", 6},
        {"draw_text_ext_transformed", 8},
        {"draw_text_transformed_colour", 11},
        {"draw_text_transformed_color", 11},
        {"draw_text_ext_transformed_colour", 13},
        {"draw_text_ext_transformed_color", 13},
        {"string_width", 1},
        {"string_width_ext", 3},
        {"string_height", 1},
        {"string_height_ext", 3},
    };
    // Comparing the totals makes a newly added builtin fail here until it gets a row above.
    EXPECT_EQ(kTextBuiltinRowCount, std::size(expected));
    for (const auto& [name, count] : expected) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        const char* found = nullptr;
        BuiltinFunction fn = nullptr;
        // No row expects -2, so a call that leaves the count unwritten fails the comparison.
        int32_t argc = -2;
        Code_Function_GetInfo(id, &found, &fn, &argc);
        EXPECT_EQ(argc, count) << name;
        EXPECT_NE(fn, nullptr) << name;
    }
}

} // namespace
