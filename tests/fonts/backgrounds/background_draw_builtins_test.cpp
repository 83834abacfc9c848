// The background drawing builtins and the texture queries of backgrounds,
// tile sets and fonts, through the real engine wiring: a game with a
// background, a sprite and a font drawn and queried by name.
#include <cstring>

#include "engine/core/builtins/builtins.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/layers/builtins/layer_builtins.h"
#include "engine/text/builtins/background_draw_builtins.h"
#include "tests/fonts/support/text_game.h"
#include "tests/support/console_recorder.h"
#include "tests/support/golden_image.h"

namespace {

using namespace text_test;

// Draws backgrounds by name into a 48 x 32 picture and checks single pixels, and queries textures
// and coordinates against the page entries behind them. Each test starts its own game from Game(),
// in which index 0 is a background, a sprite and a font alike. g_Version2Mode decides whether the
// drawing calls take index 0 as the background or the sprite, so the tests set it before they
// draw. The fixture puts that global back afterwards.
constexpr uint32_t kGrey = Rgb(40, 40, 40);
constexpr int32_t kWidth = 48, kHeight = 32;

// A 4 x 4 picture in four 2 x 2 quadrants: red, green / blue, white.
datapack::Picture Quadrants() {
    // Filling with 255 makes every pixel opaque from the start; the loop then sets only the three
    // colour bytes.
    datapack::Picture p{4, 4, std::vector<uint8_t>(4 * 4 * 4, 255)};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* px = &p.rgba[size_t(y * 4 + x) * 4];
            // Numbers the quadrants from 0 to 3, row by row: x 3, y 1 gives 0 * 2 + 1 = 1, the
            // green one. Quadrant 3 passes all three tests below and comes out white.
            const int32_t q = (y / 2) * 2 + x / 2;
            px[0] = q == 0 || q == 3 ? 255 : 0;
            px[1] = q == 1 || q == 3 ? 255 : 0;
            px[2] = q == 2 || q == 3 ? 255 : 0;
        }
    return p;
}

// The sprite is plain yellow, a colour the background does not contain, so one pixel tells which
// of the two was drawn.
datapack::GameDescription Game() {
    datapack::GameDescription game = MinimalGame();
    datapack::Background bg;
    bg.name = "bgQuads";
    bg.image = Quadrants();
    game.backgrounds.push_back(bg);
    datapack::Sprite sprite;
    sprite.name = "sprYellow";
    sprite.width = sprite.height = 3;
    sprite.frames = {datapack::Picture{3, 3, std::vector<uint8_t>(3 * 3 * 4, 255)}};
    // Starts at the third byte and steps by four, which clears the blue of each pixel and leaves
    // opaque yellow.
    for (size_t i = 2; i < sprite.frames[0].rgba.size(); i += 4)
        sprite.frames[0].rgba[i] = 0;
    game.sprites.push_back(sprite);
    game.fonts.push_back(BlockFont());
    return game;
}

// Copies the first row of the returned array. A result that is no array, or has no rows, gives an
// empty vector, which is how the tests recognise a refused query.
std::vector<double> Row(const char* name, test_support::Args args) {
    RValue r = test_support::CallBuiltin(name, std::move(args));
    std::vector<double> row;
    if (r.Kind() == VALUE_ARRAY && r.arr->m_RowCount > 0)
        for (int32_t i = 0; i < r.arr->m_Rows[0].m_Length; ++i)
            row.push_back(r.arr->m_Rows[0].m_Items[i].real);
    RValue_Free(&r);
    return row;
}

// The builtin returns its handle or texture id as a pointer value, read here as a number. Any
// other kind of result becomes -2, the mark of a failed query.
int64_t Texture(const char* name, double index) {
    RValue r = test_support::CallBuiltin(name, {Num(index)});
    const int64_t value = r.Kind() == VALUE_PTR ? int64_t(intptr_t(r.ptr)) : -2;
    RValue_Free(&r);
    return value;
}

class BackgroundDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before the game starts, so TearDown undoes whatever the start or the test does to
        // this global; otherwise the mode would carry over into later tests.
        m_saved_version2 = g_Version2Mode;
        m_game = std::make_unique<TextGame>(Game(), kWidth, kHeight, "bgdraw");
        ASSERT_TRUE(m_game->Started());
    }
    void TearDown() override {
        g_Version2Mode = m_saved_version2;
        m_game.reset();
    }

    std::unique_ptr<TextGame> m_game;
    bool m_saved_version2 = false;
};

TEST_F(BackgroundDrawTest, RowsAreRegisteredWithTheirCounts) {
    // Both totals are exact, so adding or removing a row means changing them here too.
    EXPECT_EQ(kBackgroundDrawBuiltinRowCount, 13u);
    EXPECT_EQ(LayerBuiltins_RowCount(), 156);
    const std::pair<const char*, int32_t> expected[] = {
        {"draw_background", 3},
        {"draw_background_ext", 8},
        {"draw_background_general", 15},
        {"draw_background_part", 7},
        {"draw_background_part_ext", 11},
        {"draw_background_stretched", 5},
        {"draw_background_stretched_ext", 7},
        {"draw_background_tiled", 3},
        {"draw_background_tiled_ext", 7},
        {"background_get_texture", 1},
        {"background_get_uvs", 2},
        {"font_get_texture", 1},
        {"font_get_uvs", 2},
        {"tileset_get_texture", 1},
        {"tileset_get_uvs", 1},
        {"tileset_get_name", 1},
    };
    for (const auto& [name, count] : expected) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        const char* found = nullptr;
        BuiltinFunction fn = nullptr;
        // Begins with a value no entry of the table expects, so a lookup that fails to fill it in
        // cannot pass.
        int32_t argc = -2;
        Code_Function_GetInfo(id, &found, &fn, &argc);
        EXPECT_EQ(argc, count) << name;
    }
}

// The shapes are placed side by side in one picture, so a single golden image covers all the forms
// and both modes. The pixel checks after it name the form that went wrong.
TEST_F(BackgroundDrawTest, EveryFormDrawsTheBackgroundOrInNewerDataTheSprite) {
    g_Version2Mode = false;
    const std::vector<uint8_t> screen = m_game->Draw(kGrey, [&] {
        Call("draw_background", {Num(0), Num(2), Num(2)});
        Call("draw_background_ext", {Num(0), Num(8), Num(2), Num(2), Num(2), Num(0), Num(0xFFFFFF), Num(1)});
        Call("draw_background_stretched", {Num(0), Num(18), Num(2), Num(8), Num(4)});
        Call("draw_background_stretched_ext",
             {Num(0), Num(28), Num(2), Num(4), Num(8), Num(0x0000FF), Num(1)});
        // Takes the 2 x 2 part at (2, 2) of the image, the white quadrant, and puts it at (34, 2).
        Call("draw_background_part", {Num(0), Num(2), Num(2), Num(2), Num(2), Num(34), Num(2)});
        Call("draw_background_part_ext", {Num(0), Num(0), Num(0), Num(2), Num(2), Num(38), Num(2), Num(3),
                                          Num(3), Num(0xFFFFFF), Num(1)});
        Call("draw_background_general",
             {Num(0), Num(0), Num(0), Num(4), Num(4), Num(2), Num(12), Num(2), Num(2), Num(0), Num(0xFFFFFF),
              Num(0xFFFFFF), Num(0x00FF00), Num(0x00FF00), Num(1)});
        // Switched in the middle of the drawing: the calls above use the background, the two below
        // the sprite, though both ask for index 0.
        g_Version2Mode = true;
        Call("draw_background", {Num(0), Num(14), Num(14)});
        Call("draw_background_ext",
             {Num(0), Num(20), Num(14), Num(2), Num(2), Num(0), Num(0xFFFFFF), Num(0.5)});
    });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/background_builtins.png", screen.data(), kWidth, kHeight));
    EXPECT_EQ(PixelAt(screen, kWidth, 2, 2), Rgb(255, 0, 0));
    EXPECT_EQ(PixelAt(screen, kWidth, 5, 5), Rgb(255, 255, 255));
    // At twice the size the 2-pixel quadrant is 4 wide, so from x 8 red covers 8 to 11 and green
    // begins at 12.
    EXPECT_EQ(PixelAt(screen, kWidth, 11, 5), Rgb(255, 0, 0)) << "doubled: the red quadrant reaches x 11";
    EXPECT_EQ(PixelAt(screen, kWidth, 12, 5), Rgb(0, 255, 0));
    EXPECT_EQ(PixelAt(screen, kWidth, 34, 2), Rgb(255, 255, 255)) << "the part is the white quadrant";
    EXPECT_EQ(PixelAt(screen, kWidth, 14, 14), Rgb(255, 255, 0)) << "version 2 draws the sprite";
}

TEST_F(BackgroundDrawTest, TiledFormsCoverTheRoomFromTheirOffset) {
    g_Version2Mode = false;
    const std::vector<uint8_t> screen = m_game->Draw(kGrey, [&] {
        Call("draw_background_tiled", {Num(0), Num(1), Num(1)});
    });
    // Tiles 4 wide with an offset of 1 start at 1, 5, 9 and so on up to 41, each with its red
    // corner.
    for (int32_t x : {1, 5, 9, 41})
        EXPECT_EQ(PixelAt(screen, kWidth, x, 1), Rgb(255, 0, 0)) << x;
    // This pixel lies in the tile that starts at (-3, -3), at its column 3 and row 3, which is
    // white. It shows that tiling also runs backwards from the offset.
    EXPECT_EQ(PixelAt(screen, kWidth, 0, 0), Rgb(255, 255, 255)) << "the tile before the offset";
    const std::vector<uint8_t> scaled = m_game->Draw(kGrey, [&] {
        Call("draw_background_tiled_ext", {Num(0), Num(0), Num(0), Num(2), Num(2), Num(0xFFFFFF), Num(1)});
    });
    // Doubled tiles are 8 wide: red from 0 to 3, green from 4 to 7, and the next tile's red corner
    // at (8, 8).
    EXPECT_EQ(PixelAt(scaled, kWidth, 3, 0), Rgb(255, 0, 0));
    EXPECT_EQ(PixelAt(scaled, kWidth, 4, 0), Rgb(0, 255, 0));
    EXPECT_EQ(PixelAt(scaled, kWidth, 8, 8), Rgb(255, 0, 0));
}

TEST_F(BackgroundDrawTest, TilesSoSmallThatTheyWouldFillMemoryAreNotDrawn) {
    // At a hundredth of its size the 4 x 4 image would take some 900 000
    // tiles to cover the room; a draw that large is left out with a note,
    // and the vertex buffers do not grow for it. Older data draws the
    // background, version 2 the sprite: both tile from a page entry.
    for (bool version2 : {false, true}) {
        g_Version2Mode = version2;
        // Made anew in each pass, so the note from the first mode cannot satisfy the check for the
        // second.
        ConsoleRecorder recorder;
        // Read before drawing because the check is on growth; one more buffer is allowed for.
        const int32_t buffers = GR_Batch_Statistics().ring_buffers;
        const std::vector<uint8_t> screen = m_game->Draw(kGrey, [&] {
            Call("draw_background_tiled_ext",
                 {Num(0), Num(0), Num(0), Num(0.01), Num(0.01), Num(0xFFFFFF), Num(1)});
        });
        EXPECT_LE(GR_Batch_Statistics().ring_buffers, buffers + 1) << version2;
        EXPECT_NE(recorder.Debug().find("Tiled drawing needs"), std::string::npos) << version2;
        EXPECT_EQ(PixelAt(screen, kWidth, 10, 10), kGrey) << version2;
    }
    g_Version2Mode = false;
    // The other side of the limit: a quarter of the size gives 1 x 1 tiles, 48 * 32 = 1536 of
    // them, which must still be drawn.
    const std::vector<uint8_t> fine = m_game->Draw(kGrey, [&] {
        Call("draw_background_tiled_ext",
             {Num(0), Num(0), Num(0), Num(0.25), Num(0.25), Num(0xFFFFFF), Num(1)});
    });
    EXPECT_NE(PixelAt(fine, kWidth, 10, 10), kGrey) << "1 x 1 tiles over the 48 x 32 room are still drawn";
}

TEST_F(BackgroundDrawTest, MissingImagesAreReportedAndDrawNothing) {
    ConsoleRecorder recorder;
    for (bool version2 : {false, true}) {
        g_Version2Mode = version2;
        // Cleared in each pass, so the text found afterwards comes from this mode's own call. The
        // index 7 has neither a background nor a sprite behind it.
        Error_SetLastMessage("");
        const std::vector<uint8_t> screen = m_game->Draw(kGrey, [&] {
            Call("draw_background_stretched", {Num(7), Num(0), Num(0), Num(8), Num(8)});
        });
        EXPECT_EQ(PixelAt(screen, kWidth, 2, 2), kGrey);
        EXPECT_NE(Error_LastMessage().find("Trying to draw non-existing background."), std::string::npos);
    }
    Error_SetLastMessage("");
    // Here -2 is the helper's own value for a result that is not a pointer.
    EXPECT_EQ(Texture("background_get_texture", 7), -2);
    EXPECT_NE(Error_LastMessage().find("Trying to get texture from non-existing background."),
              std::string::npos);
    Error_SetLastMessage("");
    EXPECT_TRUE(Row("font_get_uvs", {Num(9), Num(0)}).empty());
    EXPECT_NE(Error_LastMessage().find("trying to get texture from non-existing font"), std::string::npos);
}

TEST_F(BackgroundDrawTest, TexturesAndCoordinatesOfBackgroundsTileSetsAndFonts) {
    // The game data's background lies on a page entry: a handle, and the
    // coordinates of the entry on its texture.
    const int64_t texture = Texture("background_get_texture", 0);
    // A page entry's handle is larger than the texture count, which sets it apart from a plain
    // texture id; the run-time background below must fall within the count.
    ASSERT_GT(texture, GR_Texture_Count());
    EXPECT_EQ(Texture("tileset_get_texture", 0), texture);
    const TPageEntry* entry = TPage_FromHandle(texture);
    ASSERT_NE(entry, nullptr);
    const GRTexture* page = GR_Texture_Get(entry->texture);
    ASSERT_NE(page, nullptr);
    const std::vector<double> uvs = Row("background_get_uvs", {Num(0), Num(0)});
    ASSERT_EQ(uvs.size(), 8u);
    // Coordinates are the entry's pixels times the size of one texel: an x of 64 on a page 256
    // wide would give 0.25. Value 0 is the left edge and value 3 the bottom edge.
    EXPECT_NEAR(uvs[0], entry->x * page->texel_width, 1e-6);
    EXPECT_NEAR(uvs[3], (entry->y + entry->crop_height) * page->texel_height, 1e-6);
    EXPECT_EQ(std::vector<double>(uvs.begin() + 4, uvs.end()), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(Row("tileset_get_uvs", {Num(0)}), uvs);
    RValue name = test_support::CallBuiltin("tileset_get_name", {Num(0)});
    EXPECT_STREQ(RValue_GetRefString(&name), "bgQuads");
    RValue_Free(&name);

    // A run-time background owns its texture: the texture id, and the
    // default coordinates.
    const double made = CallNumber("background_create_colour", {Num(4), Num(4), Num(0xFF)});
    const int64_t own = Texture("background_get_texture", made);
    EXPECT_GE(own, 0);
    EXPECT_LE(own, GR_Texture_Count());
    // The image fills its own texture, so both halves of the row run from 0 to 1.
    EXPECT_EQ(Row("background_get_uvs", {Num(made), Num(0)}), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

    // The font's glyphs lie on a page entry; its four-value set.
    const int64_t font = Texture("font_get_texture", 0);
    const TPageEntry* font_entry = TPage_FromHandle(font);
    ASSERT_NE(font_entry, nullptr);
    const GRTexture* font_page = GR_Texture_Get(font_entry->texture);
    ASSERT_NE(font_page, nullptr);
    const std::vector<double> font_uvs = Row("font_get_uvs", {Num(0), Num(0)});
    // In the order left, top, right, bottom. The font's row has just these four values, where the
    // background's has eight.
    const double expected[] = {font_entry->x * font_page->texel_width,
                               font_entry->y * font_page->texel_height,
                               (font_entry->x + font_entry->crop_width) * font_page->texel_width,
                               (font_entry->y + font_entry->crop_height) * font_page->texel_height};
    ASSERT_EQ(font_uvs.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(font_uvs[i], expected[i], 1e-6) << i;
}

} // namespace
