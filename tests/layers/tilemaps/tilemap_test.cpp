// Tilemaps on a tool-built room whose tile set is a game-data background:
// drawing with the mirror, flip and rotate bits and an animated tile
// (golden image), the at-pixel queries at the grid's edges, and the
// element mask in range checks and drawing.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/value/rvalue.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/layers/tilemaps/tilemap.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/console_capture.h"
#include "tests/support/golden_image.h"

namespace {

using test_support::CallBuiltin;

constexpr int32_t kTile = 8;
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

RValue N(double v) {
    RValue r;
    RValue_SetReal(&r, v);
    return r;
}

void Fill(datapack::Picture* p, int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t r, uint8_t g,
          uint8_t b) {
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x) {
            uint8_t* px = &p->rgba[size_t(y * p->width + x) * 4];
            px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
        }
}

// Four 8 x 8 image tiles in a row. Tile 1 is blue with a yellow top row
// and a red 3 x 3 block in its top-left corner, so every orientation
// shows; tile 2 is white, tile 3 green. Image tile 0 stays clear.
datapack::Picture TileImage() {
    datapack::Picture p{4 * kTile, kTile, std::vector<uint8_t>(size_t(4 * kTile * kTile) * 4, 0)};
    Fill(&p, 8, 0, 8, 8, 40, 60, 200);
    Fill(&p, 8, 0, 8, 1, 250, 220, 40);
    Fill(&p, 8, 0, 3, 3, 220, 30, 30);
    Fill(&p, 16, 0, 8, 8, 250, 250, 250);
    Fill(&p, 24, 0, 8, 8, 40, 190, 70);
    return p;
}

class TilemapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        datapack::GameDescription& g = probe.description;
        g.header.game_name = "tilemaps";
        g.header.display_name = "Tilemaps";
        g.header.config_name = "Default";
        g.header.window_width = 4 * kTile;
        g.header.window_height = 2 * kTile;
        g.header.game_speed = 30;

        datapack::Background tiles;
        tiles.name = "tsTest";
        tiles.image = TileImage();
        datapack::Tileset set;
        set.tile_width = set.tile_height = kTile;
        set.columns = 4;
        set.tile_count = 4;
        set.frames_per_tile = 2;
        set.frame_length = 1000000 / 30;       // one animation frame a step at game speed 30
        set.frames = {0, 0, 1, 1, 2, 3, 3, 3}; // tile 2 shows image tiles 2, then 3
        tiles.tileset = set;
        g.backgrounds.push_back(tiles);

        datapack::Room room;
        room.name = "rmTiles";
        room.width = 4 * kTile;
        room.height = 2 * kTile;
        room.speed = 30;
        room.colour = 0x000000;
        datapack::RoomLayer map;
        map.name = "Tiles";
        map.id = 1;
        map.kind = datapack::RoomLayer::kTilemap;
        map.tileset = 0;
        map.width = 4;
        map.height = 2;
        map.cells = {1,
                     1 | kMirror,
                     1 | kFlip,
                     1 | kRotate, //
                     2,
                     1 | kMirror | kFlip,
                     1 | kRotate | kMirror,
                     3};
        // A second, hidden tilemap offset by (3, 5) for the at-pixel edges.
        datapack::RoomLayer offset = map;
        offset.name = "Offset";
        offset.id = 2;
        offset.depth = 10;
        offset.visible = false;
        offset.x_offset = 3;
        offset.y_offset = 5;
        room.layers = {map, offset};
        g.rooms.push_back(room);
        probe.Write();
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{probe.file, {}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
    }
    void TearDown() override {
        if (harness) harness->End();
    }

    // Reals and bools as numbers; anything else -12345.
    double Number(const char* name, test_support::Args args) {
        RValue r = CallBuiltin(name, std::move(args));
        const double v = r.Kind() == VALUE_REAL ? r.real : r.Kind() == VALUE_BOOL ? r.real : -12345;
        RValue_Free(&r);
        return v;
    }
    double TilemapOf(const char* layer) {
        RValue name;
        RValue_SetString(&name, layer);
        const double id = Number("layer_tilemap_get_id", {name});
        RValue_Free(&name);
        return id;
    }

    probe_game::Game probe{"zr_tilemaps"};
    std::unique_ptr<RunnerHarness> harness;
};

TEST_F(TilemapTest, CellsDrawWithTheirOrientationBitsAndAnimatedTilesFollowTheFrameTable) {
    ASSERT_EQ(harness->StepFrames(1), 1);
    EXPECT_NEAR(Number("tilemap_get_frame", {N(TilemapOf("Tiles"))}), 1, 1e-3) << "one frame a step";
    // Row 0: plain, mirrored, flipped, rotated; row 1: the animated tile
    // (showing image tile 3, green), mirrored and flipped, rotated and
    // mirrored, tile 3.
    const int32_t surface = g_ApplicationSurface.id;
    ASSERT_TRUE(GR_Surface_Exists(surface));
    const std::vector<uint8_t> pixels = GR_Surface_GrabPixels(surface, 0, 0, 4 * kTile, 2 * kTile);
    EXPECT_TRUE(
        MatchesGolden("tests/layers/golden/tilemap_orientations.png", pixels.data(), 4 * kTile, 2 * kTile));
}

TEST_F(TilemapTest, AtPixelQueriesAnswerInsideTheGridOnlyIncludingTheLayerOffset) {
    const double map = TilemapOf("Offset");
    ASSERT_GE(map, 0);
    struct Case {
        double x, y, cell_x, cell_y, word;
    };
    const Case cases[] = {
        {3, 5, 0, 0, 1},                                       // the top-left corner
        {2.99, 5, -1, -1, -1},                                 // just left of the grid
        {3, 4.99, -1, -1, -1},                                 // just above it
        {3 + 4 * kTile - 0.01, 5 + 2 * kTile - 0.01, 3, 1, 3}, // the last cell's far corner
        {3 + 4 * kTile, 5, -1, -1, -1},                        // the right edge is outside
        {3 + 8, 5 + 2 * kTile, -1, -1, -1},                    // the bottom edge is outside
        {3 + 8, 5 + 8, 1, 1, double(1 | kMirror | kFlip)},     // a cell's corner belongs to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
        EXPECT_EQ(Number("tilemap_get_cell_x_at_pixel", {N(map), N(c.x), N(c.y)}), c.cell_x);
        EXPECT_EQ(Number("tilemap_get_cell_y_at_pixel", {N(map), N(c.x), N(c.y)}), c.cell_y);
        EXPECT_EQ(Number("tilemap_get_at_pixel", {N(map), N(c.x), N(c.y)}), c.word);
    }
    EXPECT_EQ(Number("tilemap_set_at_pixel", {N(map), N(2), N(3 + 8), N(5)}), 1);
    EXPECT_EQ(Number("tilemap_get", {N(map), N(1), N(0)}), 2);
    EXPECT_EQ(Number("tilemap_set_at_pixel", {N(map), N(2), N(0), N(0)}), 0) << "outside: nothing written";
    EXPECT_EQ(Number("tilemap_get_tile_width", {N(map)}), kTile);
    EXPECT_EQ(Number("tilemap_get_tile_height", {N(map)}), kTile);
}

TEST_F(TilemapTest, TheMaskDecidesTheRangeCheckAndWhatDraws) {
    const double map = TilemapOf("Tiles");
    {
        test_support::ConsoleCapture console;
        EXPECT_EQ(Number("tilemap_set", {N(map), N(9), N(0), N(0)}), 0) << "index 9 is beyond the 4 tiles";
        EXPECT_NE(console.Text().find("tile index outside tile set size"), std::string::npos)
            << console.Text();
    }
    EXPECT_EQ(Number("tilemap_get", {N(map), N(0), N(0)}), 1) << "the refused word is not written";
    // With the mask keeping index bits 0-1 only, 9 reads as index 1 and fits;
    // the cell keeps the whole word.
    Number("tilemap_set_mask", {N(map), N(3)});
    EXPECT_EQ(Number("tilemap_get_mask", {N(map)}), 3);
    EXPECT_EQ(Number("tilemap_set", {N(map), N(9), N(0), N(0)}), 1);
    EXPECT_EQ(Number("tilemap_get", {N(map), N(0), N(0)}), 9);

    // Drawn through the mask, the orientation bits are gone: every cell of
    // tile 1 draws upright, like the first.
    ASSERT_EQ(harness->StepFrames(1), 1);
    const std::vector<uint8_t> masked =
        GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, 4 * kTile, 2 * kTile);
    ASSERT_EQ(masked.size(), size_t(4 * kTile * 2 * kTile * 4));
    auto cell = [&](int32_t cx, int32_t cy) {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < kTile; ++y) {
            const uint8_t* row =
                &masked[(size_t(cy * kTile + y) * size_t(4 * kTile) + size_t(cx * kTile)) * 4];
            out.insert(out.end(), row, row + kTile * 4);
        }
        return out;
    };
    const std::vector<uint8_t> upright = cell(0, 0);
    for (const auto& [cx, cy] : {std::pair{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}})
        EXPECT_EQ(cell(cx, cy), upright) << "cell " << cx << ", " << cy;
}

TEST_F(TilemapTest, PositionsAtTheEndsOfTheIntegerRangeDrawNothingAndLeaveTheFrameWhole) {
    // The grid's place, NaN and beyond the integer range included, is a
    // distance from the view's edges however far it lies; none of these
    // leaves any cell on the 32 x 16 view.
    const double map = TilemapOf("Tiles");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<uint8_t> black(size_t(4 * kTile * 2 * kTile) * 4, 0);
    for (double x : {nan, 3e9, -3e9, 2147483520.0, -2147483520.0}) {
        Number("tilemap_x", {N(map), N(x)});
        ASSERT_EQ(harness->StepFrames(1), 1) << x;
        std::vector<uint8_t> pixels =
            GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, 4 * kTile, 2 * kTile);
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 0; // compare colours only
        EXPECT_EQ(pixels, black) << x;
    }
    // Moved one cell left, the grid's second column is drawn at the left edge.
    Number("tilemap_x", {N(map), N(-kTile)});
    ASSERT_EQ(harness->StepFrames(1), 1);
    const std::vector<uint8_t> shifted =
        GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, 4 * kTile, 2 * kTile);
    EXPECT_NE(std::vector<uint8_t>(shifted.begin(), shifted.begin() + 4 * kTile * 4),
              std::vector<uint8_t>(black.begin(), black.begin() + 4 * kTile * 4));
}

} // namespace
